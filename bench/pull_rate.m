% The Octave side of bench/pull-throughput.py --language octave: the records
% per second kovane.Client.pull takes of one kind from a server the bench
% started, over a measured while after a warm-up, BATCH records at most a pull.
%
%   octave-cli --path MATLAB-DIR --path MEX-DIR pull_rate.m QUERY-PORT COMMAND-PORT KIND SECONDS BATCH
%
% Every object of the kind is opened. Prints "records_per_second N not_queued M".
args = argv();
[kind, seconds, batch] = deal(args{3}, str2double(args{4}), str2double(args{5}));
c = kovane.Client('localhost', 'QueryPort', str2double(args{1}), 'CommandPort', str2double(args{2}));
[names, types] = c.objects();
for i = 1:numel(names)
  if strcmp(kovane.kindOf(types{i}), kind)
    c.open(names{i}, types{i});
  end
end
warning('off', 'kovane:recordsNotQueued');   % the sender outruns any consumer: drops are expected, and counted
deadline = kovane.now() + 0.5;
while kovane.now() < deadline
  c.pull(kind, batch, 0.1);
end
taken = 0;
start = kovane.now();
stop = start + seconds;
while kovane.now() < stop
  [records, ids, names, times, lost] = c.pull(kind, batch, 0.1);
  taken = taken + size(records, 2);
end
elapsed = kovane.now() - start;
printf('records_per_second %.0f not_queued %d\n', taken / elapsed, c.health(kind).recordsNotQueued);

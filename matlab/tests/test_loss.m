% The exact loss count through the MATLAB interface: a consumer too slow on
% purpose, a stream that ends after a known number of records, and every
% record either pulled or counted, by its sequence number.

%!test
%! sent = 600;   # SE1's stream resets after exactly this many records
%! sim = start_sim('--stream-rate', 'SE=2000', '--fault', sprintf('stream-reset=%d@SE', sent));
%! stop = onCleanup(@() stop_sim(sim));
%! c = kovane.Client('localhost', sim.options{:});
%! c.enablePull('SE', 40);
%! c.open('SE1');
%! for i = 1:200   # until the queue has been full
%!   if c.health('SE').recordsNotQueued > 0, break; end
%!   pause(0.05);
%! end
%! # The first pull that sees the count grow warns; as an error, its records stay for the next pull.
%! warnings = warning();
%! restore = onCleanup(@() warning(warnings));
%! warning('error', 'kovane:recordsNotQueued');
%! expect_error('kovane:recordsNotQueued', @() c.pull('SE', 5, 1));
%! warning('off', 'kovane:recordsNotQueued');
%! taken = {};
%! lost = 0;
%! try
%!   while true
%!     [records, ids, names, times, lost] = c.pull('SE', 5, 2);
%!     taken{end + 1} = records;
%!     pause(0.02);   # far slower than 2000 records a second
%!   end
%! catch err
%!   assert(err.identifier, 'kovane:lost');   # the stream ended and its queue is empty
%! end
%! records = [taken{:}];
%! v = kovane.decode(records, struct('sequence', struct('offset', 12, 'type', 'uint32')));
%! sequence = double(v.sequence);
%! h = c.health('SE');
%! assert(h.recordsDelivered, sent);
%! assert(lost > 0);
%! assert(h.recordsNotQueued, lost);
%! assert(all(diff(sequence) > 0));            # in order, none twice
%! assert(sequence(end) < sent);
%! missing = sent - numel(unique(sequence));   # by sequence number, of 0 .. sent - 1
%! assert(missing, lost);
%! printf('      %d SE records sent, %d pulled, %d missing by sequence number, loss count %d\n', ...
%!        sent, numel(sequence), missing, lost);

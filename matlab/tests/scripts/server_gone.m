% Run by test_lifecycle in an octave-cli of its own, with the server's ports
% and process id: the server is killed while every kind streams; each call
% after that gives an error with its identifier, and none crashes.
args = argv();
ports = {'QueryPort', str2double(args{1}), 'CommandPort', str2double(args{2})};
c = kovane.Client('localhost', ports{:});
[names, types] = c.objects();
for i = 1:numel(names)
  c.open(names{i}, types{i});
end
for kind = kovane.Client.Kinds
  assert(c.wait(kind{1}, 5) > 0);
end
kill(str2double(args{3}), 9);
disp('step: the server killed');
for kind = kovane.Client.Kinds
  taken = 0;
  try
    while true   % what was queued is still taken; then the pull says why no more come
      [records, ids] = c.pull(kind{1}, 100000, 5);
      taken = taken + numel(ids);
    end
  catch err
    printf('step: %s: %d records taken, then %s\n', kind{1}, taken, err.identifier);
  end
  assert(!c.health(kind{1}).connected);
end
try
  c.command('-GetTimestamp');
catch err
  printf('step: a command: %s\n', err.identifier);
end
try
  c.command('-GetTimestamp');
catch err
  printf('step: a second command: %s\n', err.identifier);
end
try
  c.connect();
catch err
  printf('step: connect: %s\n', err.identifier);
end
delete(c);
try
  c.pull('CSC');
catch err
  printf('step: a pull on the deleted client: %s\n', err.identifier);
end
exit(0);

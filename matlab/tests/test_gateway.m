% The MEX gateway itself: handles checked on every call, arguments checked,
% the lock while a client exists, and the library's codes as identifiers.

%!shared client_commands
%! client_commands = {'destroy', 'connect', 'disconnect', 'isConnected', 'areWeConnected', ...
%!   'setCommandTimeout', 'openLog', 'command', 'serverText', 'objects', 'open', 'close', ...
%!   'enablePull', 'wait', 'pull', 'recordNames', 'health', 'estimateClock', 'toServer', 'toLocal'};

%!test
%! [text, number] = kovane.version();
%! assert(regexp(text, '^1\.\d+\.\d+$'), 1);
%! assert(number >= 10200 && number < 20000);

%!test  # a number that names no client, in every command that takes one
%! for h = {0, -1, 1.5, NaN, Inf, 4e15}
%!   for i = 1:numel(client_commands)
%!     expect_error('kovane:closed', @() kovane_mex(client_commands{i}, h{1}, 3, 'x', 1, 1));
%!   end
%! end

%!test  # a client's handle once destroyed, in every command, and a second destroy
%! h = kovane_mex('create', 1, 2);
%! kovane_mex('destroy', h);
%! for i = 1:numel(client_commands)
%!   expect_error('kovane:closed', @() kovane_mex(client_commands{i}, h, 3, 'x', 1, 1));
%! end

%!test  # what is no handle at all
%! for h = {'1', [], [1 2], int32(1), {1}, 1i, true}
%!   expect_error('kovane:argument', @() kovane_mex('pull', h{1}, 3, 1));
%! end

%!test  # arguments
%! expect_error('kovane:argument', @() kovane_mex());
%! expect_error('kovane:argument', @() kovane_mex(42));
%! expect_error('kovane:argument', @() kovane_mex('noSuchCommand'));
%! expect_error('kovane:argument', @() kovane_mex('create', 0, 26100));
%! expect_error('kovane:argument', @() kovane_mex('create', 26200, 65536));
%! expect_error('kovane:argument', @() kovane_mex('kindInfo', 6));
%! expect_error('kovane:argument', @() kovane_mex('kindOfDataType', 'NoAcqEnt'));
%! h = kovane_mex('create', 1, 2);
%! cleanup = onCleanup(@() kovane_mex('destroy', h));
%! expect_error('kovane:argument', @() kovane_mex('pull', h, 6, 10));
%! expect_error('kovane:argument', @() kovane_mex('pull', h, 3, 0));
%! expect_error('kovane:argument', @() kovane_mex('pull', h, 3, 1.5));
%! expect_error('kovane:argument', @() kovane_mex('wait', h, 3, -1));
%! expect_error('kovane:argument', @() kovane_mex('enablePull', h, 3, 0));
%! expect_error('kovane:argument', @() kovane_mex('command', h, 42));
%! expect_error('kovane:argument', @() kovane_mex('command', h, ['ab'; 'cd']));
%! expect_error('kovane:argument', @() kovane_mex('serverText', h, 'other'));
%! expect_error('kovane:argument', @() kovane_mex('toServer', h, 1));   # no estimate yet
%! expect_error('kovane:argument', @() kovane_mex('setCommandTimeout', h, 0));
%! [a, b, c] = kovane_mex('kindInfo', 5);   # as many outputs as there are, and no more
%! try
%!   [a, b, c, d] = kovane_mex('kindInfo', 5);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'kovane:argument');
%! end

%!test  # the library's codes, each its own identifier
%! h = kovane_mex('create', 1, 2);
%! cleanup = onCleanup(@() kovane_mex('destroy', h));
%! expect_error('kovane:notConnected', @() kovane_mex('command', h, '-GetTimestamp'));
%! expect_error('kovane:notConnected', @() kovane_mex('objects', h));
%! expect_error('kovane:noQueue', @() kovane_mex('pull', h, 3, 10));
%! expect_error('kovane:noQueue', @() kovane_mex('wait', h, 3, 0));
%! kovane_mex('enablePull', h, 3, 10);
%! expect_error('kovane:already', @() kovane_mex('enablePull', h, 3, 10));
%! expect_error('kovane:notConnected', @() kovane_mex('pull', h, 3, 10));
%! expect_error('kovane:argument', @() kovane_mex('close', h, 'CSC1', 'NoAcqEnt'));
%! expect_error('kovane:system', @() kovane_mex('openLog', h, '/no/such/folder/log.txt'));
%! assert(kovane_mex('disconnect', h), false);
%! assert(kovane_mex('isConnected', h), false);

%!test  # locked while a client exists; unlocked when the last is gone
%! a = kovane_mex('create', 1, 2);
%! b = kovane_mex('create', 1, 2);
%! assert(a != b);
%! assert(mislocked('kovane_mex'));
%! kovane_mex('destroy', a);
%! assert(mislocked('kovane_mex'));
%! kovane_mex('destroy', b);
%! assert(!mislocked('kovane_mex'));

%!test  # a pull that takes no token confirms at once; one that takes it, at the next call
%! sim = start_sim('--stream-rate', 'EV=500');
%! stop = onCleanup(@() stop_sim(sim));
%! h = kovane_mex('create', sim.queryPort, sim.commandPort);
%! cleanup = onCleanup(@() kovane_mex('destroy', h));
%! kovane_mex('connect', h, 'localhost', 1);
%! kovane_mex('enablePull', h, 4, 1000);
%! kovane_mex('objects', h);
%! kovane_mex('open', h, 'Events', 'EventAcqEnt');
%! for i = 1:200   # a dozen records queued
%!   health = kovane_mex('health', h, 4);
%!   if health.recordsQueued >= 12, break; end
%!   pause(0.05);
%! end
%! seq = @(r) typecast(reshape(r(13:16, :), [], 1), 'uint32')';
%! [r1, ~, ~, ~, t1] = kovane_mex('pull', h, 4, 3, 0);
%! [r2, ~, ~, ~, t2] = kovane_mex('pull', h, 4, 3, 0);        # not confirmed: the same again
%! assert(seq(r2), seq(r1));
%! assert(t2 != t1);
%! [r3, ~, ~, ~, t3] = kovane_mex('pull', h, 4, 2, t1);       # a stale token confirms nothing
%! assert(seq(r3), seq(r1)(1:2));
%! [r4, ~, ~, ~, t4] = kovane_mex('pull', h, 4, 5, t3);       # the rest of the batch
%! assert(seq(r4), seq(r1)(3));
%! r5 = kovane_mex('pull', h, 4, 5, t4);
%! assert(seq(r5)(1), seq(r1)(3) + 1);
%! r6 = kovane_mex('pull', h, 4, 5);
%! assert(seq(r6)(1), seq(r5)(end) + 1);

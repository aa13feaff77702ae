% kovane.Client against quorvex-sim: commands, objects, every kind's records
% pulled whole, named and in order, the errors a user sees, and delete.

%!function [sequence, index] = sim_fields(records)
%!  # Each record's sequence number and object index, as quorvex-sim writes them.
%!  v = kovane.decode(records, struct('sequence', struct('offset', 12, 'type', 'uint32'), ...
%!                                    'index', struct('offset', 16, 'type', 'uint32')));
%!  sequence = double(v.sequence);
%!  index = double(v.index);
%!endfunction

%!test  # commands, objects, open counts
%! sim = start_sim();
%! stop = onCleanup(@() stop_sim(sim));
%! c = kovane.Client('localhost', sim.options{:});
%! assert(c.isConnected() && c.areWeConnected());
%! assert(regexp(c.command('-GetTimestamp'), '^0 \d+$'), 1);
%! assert(c.serverApplicationName(), 'Quorvex Simulator');
%! assert(c.serverAddress(), '127.0.0.1');
%! [names, types] = c.objects();
%! assert(names, {'SE1', 'SE2', 'ST1', 'TT1', 'CSC1', 'CSC2', 'Events', 'VT1'});
%! assert(types{5}, 'CscAcqEnt');
%! assert(c.open('CSC1'), 1);
%! assert(c.open('CSC1', 'CscAcqEnt'), 2);
%! assert(c.close('CSC1'), 1);
%! assert(c.close('CSC1'), 0);
%! expect_error('kovane:notOpen', @() c.close('CSC1'));
%! expect_error('kovane:unknownObject', @() c.open('CSC9'));
%! expect_error('kovane:unknownObject', @() c.open('CSC9', 'CscAcqEnt'));
%! expect_error('kovane:argument', @() c.pull('XX'));
%! expect_error('kovane:argument', @() kovane.Client('localhost', 'Nonsense', 1));

%!test  # every kind: whole records, named, in order, with receive times and no loss
%! sim = start_sim();
%! stop = onCleanup(@() stop_sim(sim));
%! c = kovane.Client('localhost', sim.options{:});
%! sources = struct('SE', {{'SE1', 'SE2', 'ST1', 'TT1'}}, 'ST', {{'SE1', 'SE2', 'ST1', 'TT1'}}, ...
%!                  'TT', {{'SE1', 'SE2', 'ST1', 'TT1'}}, 'CSC', {{'CSC1', 'CSC2'}}, ...
%!                  'EV', {{'Events'}}, 'VT', {{'VT1'}});
%! sizes = struct('SE', 112, 'ST', 176, 'TT', 304, 'CSC', 1044, 'EV', 184, 'VT', 1828);
%! start = c.now();
%! [names, types] = c.objects();
%! for i = 1:numel(names)
%!   c.open(names{i}, types{i});
%! end
%! layouts = kovane.layouts();
%! for kind = kovane.Client.Kinds
%!   k = kind{1};
%!   records = zeros(sizes.(k), 0, 'uint8'); ids = []; times = [];
%!   while size(records, 2) < 40
%!     [r, i, names, t, lost] = c.pull(k, 16, 5);
%!     assert(!isempty(r), ['no ' k ' records in 5 s']);
%!     records = [records, r]; ids = [ids, i]; times = [times, t];
%!     assert(lost, 0);
%!   end
%!   assert(class(records), 'uint8');
%!   assert(size(records, 1), sizes.(k));
%!   [sequence, index] = sim_fields(records);
%!   assert(isequal(names(ids + 1), sources.(k)(index + 1)), k);
%!   for j = unique(index)
%!     assert(all(diff(sequence(index == j)) == 1), k);
%!   end
%!   v = kovane.decode(records, layouts.(k));   # the source field through the kind's layout
%!   if any(strcmp(k, {'SE', 'ST', 'TT', 'CSC'}))
%!     assert(double(v.channel), index);
%!   elseif strcmp(k, 'VT')
%!     assert(double(v.trackerId), index);
%!   end
%!   assert(all(diff(times) >= 0) && times(1) >= start && times(end) <= c.now(), k);
%!   h = c.health(k);
%!   assert(h.connected && h.recordsNotQueued == 0 && h.connectionsRefused == 0 && h.recordsRejected == 0, k);
%!   assert(h.recordsDelivered >= size(records, 2), k);
%!   assert(h.queueCapacity == floor(32 * 1024 * 1024 / sizes.(k)), k);
%!   assert(h.lastReceiveTime >= times(end), k);
%! end
%! all_health = c.health();
%! assert(fieldnames(all_health)', kovane.Client.Kinds);

%!test  # pulls of odd and mixed sizes: every record once, in order
%! sim = start_sim('--stream-rate', 'CSC=2000', '--stream-rate', 'VT=2000');
%! stop = onCleanup(@() stop_sim(sim));
%! c = kovane.Client('localhost', sim.options{:});
%! c.open('CSC1');
%! c.open('VT1');
%! for kind = {'CSC', 'VT'}
%!   taken = {};
%!   for most = repmat([1 3 2 7 1000], 1, 4)
%!     [r, ids] = c.pull(kind{1}, most, 5);
%!     assert(class(r) == 'uint8' && size(r, 1) == c.RecordSizes(strcmp(kind{1}, c.Kinds)));
%!     assert(size(r, 2) == numel(ids) && numel(ids) >= 1 && numel(ids) <= most);
%!     taken{end + 1} = r;
%!   end
%!   [sequence, index] = sim_fields([taken{:}]);
%!   assert(all(index == 0) && isequal(sequence, 0:numel(sequence) - 1), kind{1});
%! end

%!test  # an empty queue waits its time-out and gives an empty matrix; no queue is an error
%! sim = start_sim();
%! stop = onCleanup(@() stop_sim(sim));
%! c = kovane.Client('localhost', sim.options{:});
%! expect_error('kovane:noQueue', @() c.pull('TT'));
%! c.enablePull('TT', 100);
%! expect_error('kovane:already', @() c.enablePull('TTScAcqEnt', 100));
%! tic;
%! [r, ids, names, times, lost] = c.pull('TT', 10, 0.3);
%! waited = toc;
%! assert(size(r), [304 0]);
%! assert(class(r), 'uint8');
%! assert(isempty(ids) && isempty(times) && lost == 0);
%! assert(waited >= 0.29);
%! assert(c.wait('TT', 0.1), 0);
%! c.open('TT1');
%! assert(c.wait('TT', 5) > 0);

%!test  # a disconnect: the queued records are still taken, then the pull says why none come
%! sim = start_sim();
%! stop = onCleanup(@() stop_sim(sim));
%! c = kovane.Client('localhost', sim.options{:});
%! c.open('Events');
%! c.wait('EV', 5);
%! pause(0.1);
%! assert(c.disconnect());
%! assert(!c.disconnect());
%! assert(!c.isConnected());
%! queued = c.health('EV').recordsQueued;
%! assert(queued > 0);
%! [r, ids] = c.pull('EV', 1e9, 0);
%! assert(numel(ids), queued);
%! expect_error('kovane:notConnected', @() c.pull('EV', 10, 1));
%! expect_error('kovane:notConnected', @() c.wait('EV', 1));
%! expect_error('kovane:notConnected', @() c.command('-GetTimestamp'));
%! c.connect();   # and again
%! c.open('Events');
%! [r, ids] = c.pull('EV', 10, 5);
%! assert(!isempty(ids));

%!test  # connect failures, a time-out and a refused port request, each its identifier
%! sim = start_sim();
%! ports = sim.options;
%! stop_sim(sim);
%! expect_error('kovane:connectFailed', @() kovane.Client('localhost', ports{:}));
%! expect_error('kovane:system', @() kovane.Client('localhost', ports{:}, 'LogFile', '/no/such/folder/log'));
%! assert(!mislocked('kovane_mex'));   # no client left behind
%! c = kovane.Client('localhost', ports{:}, 'Connect', false);
%! expect_error('kovane:connectFailed', @() c.connect());
%! assert(!c.isConnected());
%! silent = start_sim('--fault', 'silent@-GetTimestamp');
%! stop = onCleanup(@() stop_sim(silent));
%! c = kovane.Client('localhost', silent.options{:}, 'CommandTimeout', 0.3);
%! expect_error('kovane:timedOut', @() c.command('-GetTimestamp'));
%! assert(!c.isConnected());
%! expect_error('kovane:notConnected', @() c.command('-GetTimestamp'));
%! refusing = start_sim('--reply', '-GetNextAvailablePortNumber=-1');
%! stop_refusing = onCleanup(@() stop_sim(refusing));
%! expect_error('kovane:refused', @() kovane.Client('localhost', refusing.options{:}));

%!test  # delete frees the client, twice is fine, and the object then says it is closed
%! sim = start_sim();
%! stop = onCleanup(@() stop_sim(sim));
%! c = kovane.Client('localhost', sim.options{:});
%! c.open('CSC1');
%! assert(mislocked('kovane_mex'));
%! delete(c);
%! delete(c);
%! assert(!mislocked('kovane_mex'));
%! expect_error('kovane:closed', @() c.pull('CSC'));
%! expect_error('kovane:closed', @() c.command('-GetTimestamp'));
%! expect_error('kovane:closed', @() c.health('CSC'));
%! assert(strfind(evalc('disp(c)'), 'closed'));
%! d = kovane.Client('localhost', sim.options{:});   # clear frees it as well
%! assert(mislocked('kovane_mex'));
%! clear d;
%! assert(!mislocked('kovane_mex'));

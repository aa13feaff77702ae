% Time: receive times on kovane.now's clock, and the server's clock mapped
% onto it and back, against a quorvex-sim whose clock is ours moved by 5 s.

%!test
%! offset = 5e6;   # microseconds
%! sim = start_sim('--clock', 'steady', '--clock-offset', sprintf('%d', offset), '--stream-rate', 'CSC=500');
%! stop = onCleanup(@() stop_sim(sim));
%! c = kovane.Client('localhost', sim.options{:});
%! t0 = kovane.now();
%! assert(c.now() >= t0);
%! clock = c.estimateClock(20);
%! assert(clock.estimates, 1);
%! assert(clock.uncertainty > 0 && clock.uncertainty >= clock.roundTrip / 2);
%! t = c.now();
%! [server, uncertainty] = c.toServerTime(t);
%! # The server reads the same clock: the mapping is off by no more than its uncertainty.
%! assert(abs(server - (t * 1e6 + offset)) <= uncertainty + 2);
%! [back, u2] = c.toLocalTime(server);
%! assert(back, t, 2e-6);
%! assert(u2 >= uncertainty - 1e-9);
%! [many, us] = c.toServerTime([t, t + 1; t + 2, t + 3]);
%! assert(size(many), [2 2]);
%! assert(many(2, 2) - many(1, 1), 3e6, 1);
%! assert(size(us), [2 2]);
%! assert(isnan(c.toServerTime(NaN)));
%! clock = c.estimateClock(20);
%! assert(clock.estimates, 2);
%! # Each record carries the simulator's clock when sent: before its receive time, and close to it.
%! c.open('CSC1');
%! [records, ids, names, times] = c.pull('CSC', 200, 5);
%! assert(!isempty(times));
%! v = kovane.decode(records, struct('sent', struct('offset', 20, 'type', 'int64')));
%! sent = (double(v.sent) - offset) / 1e6;   # on our clock: the simulator's is ours moved by the offset
%! assert(all(times >= sent));
%! assert(all(times - sent < 5));
%! [mapped, u] = c.toLocalTime(double(v.sent));
%! assert(all(abs(mapped - sent) <= (u + 2) / 1e6));

% Run by test_lifecycle in an octave-cli of its own, with the server's ports:
% every kind of clear while clients are alive, then an exit with two alive.
% A line per step reached; a crash shows as the process's exit status.
args = argv();
ports = {'QueryPort', str2double(args{1}), 'CommandPort', str2double(args{2})};
c = kovane.Client('localhost', ports{:});
c.open('CSC1');
clear mex;        % in Octave 7 a variable's name; MATLAB's own clear
clear functions;
assert(mislocked('kovane_mex'));
records = c.pull('CSC', 10, 5);
assert(size(records, 2) > 0);
disp('step: a pull after clear mex and clear functions');
h = kovane_mex('create', ports{[2 4]});   % a client whose number goes with the variables
kovane_mex('connect', h, 'localhost', 1);
clear all;
assert(mislocked('kovane_mex'));
disp('step: clear all, the gateway still locked by the client whose number went');
args = argv();
ports = {'QueryPort', str2double(args{1}), 'CommandPort', str2double(args{2})};
c = kovane.Client('localhost', ports{:});
c.open('CSC1');
records = c.pull('CSC', 10, 5);
assert(size(records, 2) > 0);
disp('step: a new client after clear all');
disp('step: exit with two clients and their streams alive');
exit(0);

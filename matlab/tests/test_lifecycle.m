% A closed handle, clears with clients alive, and a server that dies: errors
% with identifiers and no crash, each in an octave-cli of its own, whose
% exit status a crash would show.

%!function [status, output] = run_script(name, varargin)
%!  here = fileparts(which('start_sim'));
%!  command = sprintf('octave-cli -q -H --no-window-system --path "%s" --path "%s" "%s"', fullfile(here, '..'), ...
%!                    getenv('KOVANE_MEX_DIR'), fullfile(here, 'scripts', [name '.m']));
%!  [status, output] = system([command sprintf(' %d', varargin{:}) ' 2>&1']);
%!endfunction

%!test
%! sim = start_sim();
%! stop = onCleanup(@() stop_sim(sim));
%! [status, output] = run_script('clear_with_clients', sim.queryPort, sim.commandPort);
%! assert(status == 0, '%s', output);
%! steps = regexp(output, 'step: [^\n]*', 'match');
%! assert(numel(steps) == 4, '%s', output);

%!test
%! sim = start_sim();
%! stop = onCleanup(@() stop_sim(sim));
%! [status, output] = run_script('server_gone', sim.queryPort, sim.commandPort, sim.pid);
%! assert(status == 0, '%s', output);
%! for kind = kovane.Client.Kinds
%!   assert(!isempty(regexp(output, ['step: ' kind{1} ': \d+ records taken, then kovane:lost'], 'once')), '%s', output);
%! end
%! assert(!isempty(regexp(output, 'step: a command: kovane:(lost|notConnected)', 'once')), '%s', output);
%! assert(!isempty(strfind(output, 'step: a second command: kovane:notConnected')), '%s', output);
%! assert(!isempty(strfind(output, 'step: connect: kovane:connectFailed')), '%s', output);
%! assert(!isempty(strfind(output, 'step: a pull on the deleted client: kovane:closed')), '%s', output);

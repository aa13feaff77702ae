% The two examples as a user runs them, headless, each in an octave-cli of
% its own against quorvex-sim.

%!function [status, output] = run_example(call)
%!  here = fileparts(which('start_sim'));
%!  paths = sprintf('addpath(''%s'', ''%s'', ''%s'');', fullfile(here, '..'), ...
%!                  fullfile(here, '..', 'examples'), getenv('KOVANE_MEX_DIR'));
%!  [status, output] = system(sprintf('DISPLAY= octave-cli -q -H --no-window-system --eval "%s %s" 2>&1', ...
%!                                    strrep(paths, '"', '\"'), strrep(call, '"', '\"')));
%!endfunction

%!test
%! sim = start_sim();
%! stop = onCleanup(@() stop_sim(sim));
%! [status, output] = run_example(sprintf('records_per_second(''localhost'', 2, ''QueryPort'', %d, ''CommandPort'', %d)', ...
%!                                      sim.queryPort, sim.commandPort));
%! assert(status == 0, '%s', output);
%! lines = regexp(output, '^  SE [^\n]*$', 'match', 'lineanchors');
%! assert(numel(lines) == 2, '%s', output);
%! for i = 1:numel(lines)
%!   words = strsplit(strtrim(lines{i}));
%!   assert(isequal(words(1:2:end), kovane.Client.Kinds), lines{i});
%!   assert(all(str2double(words(2:2:end)) > 0), lines{i});
%! end

%!test
%! sim = start_sim();
%! stop = onCleanup(@() stop_sim(sim));
%! png = [tempname() '.png'];
%! remove = onCleanup(@() delete(png));
%! [status, output] = run_example(sprintf('plot_csc(''localhost'', ''Seconds'', 1, ''Png'', ''%s'', ''QueryPort'', %d, ''CommandPort'', %d)', ...
%!                                      png, sim.queryPort, sim.commandPort));
%! assert(status == 0, '%s', output);
%! assert(!isempty(regexp(output, 'plot_csc: [1-9]\d* samples of CSC1 saved to', 'once')), '%s', output);
%! assert(isempty(strfind(output, 'warning')), '%s', output);
%! image = imread(png);
%! assert(size(image, 1) > 100 && size(image, 2) > 100);
%! colours = unique(reshape(image, [], size(image, 3)), 'rows');
%! assert(size(colours, 1) > 10);   # a plot drawn, not a blank page

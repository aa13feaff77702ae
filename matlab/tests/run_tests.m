% Runs the %!test blocks of every test_*.m here (or of the files named on the
% command line) with Octave's test(), and prints each file's count and the
% total as "N passed, M failed, K skipped"; exits 1 on any failure.
%
%   octave-cli -q -H --no-window-system run_tests.m [test_name ...]
%
% KOVANE_MEX_DIR names the folder of kovane_mex.mex (build/linux/matlab
% unless set), KOVANE_SIM the quorvex-sim program (build/linux/bin/quorvex-sim).
here = fileparts(mfilename('fullpath'));
addpath(here);
addpath(fullfile(here, '..'));
mex_dir = getenv('KOVANE_MEX_DIR');
if isempty(mex_dir)
  mex_dir = fullfile(here, '..', '..', 'build', 'linux', 'matlab');
  setenv('KOVANE_MEX_DIR', mex_dir);
end
addpath(mex_dir);
more off;
names = argv();
if isempty(names)
  found = dir(fullfile(here, 'test_*.m'));
  names = regexprep({found.name}, '\.m$', '');
end
passed = 0; failed = 0; skipped = 0;
for i = 1:numel(names)
  try
    [n, nmax, nxfail, nbug, nskip, nrtskip, nregression] = test(names{i}, 'quiet', stdout);
  catch err
    printf('%s: could not run: %s\n', names{i}, err.message);
    n = 0; nmax = -1; nxfail = 0; nbug = 0; nskip = 0; nrtskip = 0; nregression = 0;
  end
  if nmax <= 0   % a missing file, a parse error or no test block: a failure, never a silent pass
    printf('%-20s no tests run\n', names{i});
    failed += 1;
    continue;
  end
  f = nmax - n - nxfail - nbug - nregression;   % as Octave's own test suite counts failures
  printf('%-20s %d passed, %d failed, %d skipped\n', names{i}, n, f, nskip + nrtskip);
  passed += n; failed += f; skipped += nskip + nrtskip;
end
printf('%d passed, %d failed, %d skipped\n', passed, failed, skipped);
exit(failed > 0);

function sim = start_sim(varargin)
  % quorvex-sim on ports the system hands out, with the options given, by
  % tests/support/quorvex-sim.sh; stop_sim(sim) ends it, and it ends itself
  % after 600 s should a test die first. sim.options are a client's port options.
  here = fileparts(mfilename('fullpath'));
  program = getenv('KOVANE_SIM');
  if isempty(program)
    program = fullfile(here, '..', '..', 'build', 'linux', 'bin', 'quorvex-sim');
  end
  helper = fullfile(here, '..', '..', 'tests', 'support', 'quorvex-sim.sh');
  out = [tempname() '-quorvex-sim.out'];
  words = [{helper, out, program, '--query-port', '0', '--command-port', '0', '--lifetime', '600'}, varargin];
  quoted = cellfun(@(w) ['''' strrep(w, '''', '''\''''') ''''], words, 'UniformOutput', false);
  script = 'source "$1"; out=$2; shift 2; start_quorvex_sim "$out" "$@" || exit 1; echo "$sim_pid $sim_query_port $sim_command_port"';
  [status, text] = system(['bash -c ''' script ''' bash ' strjoin(quoted, ' ')]);
  values = sscanf(text, '%d %d %d');
  if status ~= 0 || numel(values) ~= 3
    error('quorvex-sim did not start: %s %s', text, fileread(out));
  end
  sim = struct('pid', values(1), 'queryPort', values(2), 'commandPort', values(3), 'out', out);
  sim.options = {'QueryPort', sim.queryPort, 'CommandPort', sim.commandPort};
end

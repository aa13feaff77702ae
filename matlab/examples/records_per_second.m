function records_per_second(server, seconds, varargin)
  % records_per_second  Opens every object's live data stream and prints,
  % once a second, the records pulled per kind in that second, and any
  % records a full queue could not keep.
  %
  %   records_per_second                    % localhost, until Ctrl-C
  %   records_per_second('localhost', 10)   % ten lines
  %   records_per_second('localhost', 10, 'QueryPort', 26200, 'CommandPort', 26100)
  %
  % The options after the first two are kovane.Client's.
  if nargin < 1 || isempty(server), server = 'localhost'; end
  if nargin < 2 || isempty(seconds), seconds = Inf; end
  c = kovane.Client(server, varargin{:});   % freed when the function ends, Ctrl-C included
  [names, types] = c.objects();
  fprintf('%s has %d objects:\n', c.serverApplicationName(), numel(names));
  kinds = {};
  for i = 1:numel(names)
    fprintf('  %-16s %s\n', names{i}, types{i});
    c.open(names{i}, types{i});
    kinds{end + 1} = kovane.kindOf(types{i}); %#ok<AGROW>
  end
  kinds = kovane.Client.Kinds(ismember(kovane.Client.Kinds, kinds));

  fprintf('records per second:\n');
  counts = zeros(1, numel(kinds));
  reports = 0;
  next = kovane.now() + 1;
  try
    while reports < seconds
      for k = 1:numel(kinds)
        counts(k) = counts(k) + size(c.pull(kinds{k}, 4096, 0), 2);
      end
      left = next - kovane.now();
      if left > 0
        pause(min(0.05, left));
        continue;
      end
      line = '';
      for k = 1:numel(kinds)
        h = c.health(kinds{k});
        lost = '';
        if h.recordsNotQueued > 0, lost = sprintf(' (%d not queued)', h.recordsNotQueued); end
        down = '';
        if ~h.connected, down = ' (down)'; end
        line = [line sprintf('  %s %6d%s%s', kinds{k}, counts(k), lost, down)]; %#ok<AGROW>
      end
      fprintf('%s\n', line);
      counts(:) = 0;
      next = next + 1;
      reports = reports + 1;
    end
  catch err
    if strncmp(err.identifier, 'kovane:', 7)   % the server went, or the stream
      fprintf('records_per_second: %s\n', err.message);
    else
      rethrow(err);
    end
  end
end

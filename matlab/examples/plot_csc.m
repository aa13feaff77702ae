function plot_csc(server, varargin)
  % plot_csc  Plots one continuously sampled channel live. Without a display
  % it draws for a few seconds and saves the plot to a PNG file.
  %
  %   plot_csc                                        % localhost, the first CSC object
  %   plot_csc('localhost', 'Channel', 'CSC2', 'Seconds', 5, 'Png', 'csc.png')
  %
  % Options: 'Channel' (the server's first CSC object), 'Seconds' (5: how
  % long to draw without a display), 'Png' ('csc-channel.png'), 'Window' (20:
  % records shown at once); others go to kovane.Client ('QueryPort', ...).
  % The samples are read through kovane.layouts('CSC').
  if nargin < 1 || isempty(server), server = 'localhost'; end
  channel = ''; seconds = 5; png = 'csc-channel.png'; window = 20; options = {};
  for i = 1:2:numel(varargin)
    switch lower(char(varargin{i}))
      case 'channel', channel = char(varargin{i + 1});
      case 'seconds', seconds = varargin{i + 1};
      case 'png', png = char(varargin{i + 1});
      case 'window', window = varargin{i + 1};
      otherwise, options(end + 1:end + 2) = varargin(i:i + 1); %#ok<AGROW>
    end
  end
  headless = isunix() && ~ismac() && isempty(getenv('DISPLAY'));

  c = kovane.Client(server, options{:});
  [names, types] = c.objects();
  channels = names(strcmp(cellfun(@kovane.kindOf, types, 'UniformOutput', false), 'CSC'));
  if isempty(channel) && ~isempty(channels), channel = channels{1}; end
  if ~any(strcmp(channel, channels))
    error('kovane:unknownObject', 'plot_csc: the server has no CSC object %s', channel);
  end
  c.open(channel);
  rate = sscanf(c.command(['-RequestSamplingFrequency ' channel]), '%d %d');
  if numel(rate) < 2 || rate(1) < 0 || rate(2) <= 0, rate = [0 1]; end
  layout = kovane.layouts('CSC');
  perRecord = layout.samples.count;

  if exist('OCTAVE_VERSION', 'builtin')
    toolkit = chooseToolkit(headless);
    warnings = warning('off', 'Octave:gnuplot-graphics');
    restoreWarnings = onCleanup(@() warning(warnings));
    f = figure('visible', onOff(~headless));
    graphics_toolkit(f, toolkit);
  else
    f = figure('visible', onOff(~headless));
  end
  closeFigure = onCleanup(@() closeIfOpen(f));
  trace = plot(NaN, NaN, 'LineWidth', 0.8);
  title(sprintf('%s on %s', channel, c.serverApplicationName()));
  xlabel('ms');
  ylabel('sample value');
  grid on;
  shown = zeros(0, 1);
  start = kovane.now();
  while true
    [records, ids, names] = c.pull('CSC', 256, 0.05);
    mine = records(:, strcmp(names(ids + 1), channel));
    if ~isempty(mine)
      values = kovane.decode(mine, layout);
      shown = [shown; double(values.samples(:))]; %#ok<AGROW>
      shown = shown(max(1, end - window * perRecord + 1):end);
      set(trace, 'XData', (0:numel(shown) - 1) * 1000 / rate(2), 'YData', shown);
    end
    if headless
      if kovane.now() - start >= seconds
        print(f, '-dpng', '-r96', png);
        fprintf('plot_csc: %d samples of %s saved to %s\n', numel(shown), channel, png);
        break;
      end
    elseif ~ishandle(f)
      break;   % the window was closed
    else
      drawnow;
    end
  end
end

function text = onOff(value)
  if value, text = 'on'; else, text = 'off'; end
end

function toolkit = chooseToolkit(headless)
  % Octave: qt on a display; gnuplot (gnuplot-nox) without one, the only
  % toolkit octave-cli has.
  toolkits = available_graphics_toolkits();
  if ~headless && any(strcmp(toolkits, 'qt'))
    toolkit = 'qt';
  elseif any(strcmp(toolkits, 'gnuplot'))
    toolkit = 'gnuplot';
  elseif ~isempty(toolkits) && ~headless
    toolkit = toolkits{1};
  else
    error('kovane:noGraphics', 'plot_csc: no graphics toolkit without a display: install gnuplot-nox and fonts-freefont-otf');
  end
end

function closeIfOpen(f)
  if ishandle(f), close(f); end
end

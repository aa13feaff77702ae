classdef Client < handle
  % kovane.Client  One connection to the acquisition server, with its six
  % live data streams, for MATLAB and Octave.
  %
  %   c = kovane.Client('localhost');          % connects
  %   reply = c.command('-GetTimestamp');      % '0 1765463071123456'
  %   [names, types] = c.objects();
  %   c.open('CSC1');                          % the kind gets a pull queue
  %   [records, ids, names, times, lost] = c.pull('CSC', 1000, 1.0);
  %   delete(c)                                % or clear c: disconnects, frees
  %
  % Records reach MATLAB through a queue per kind, which the stream's own
  % thread fills and pull empties: records is a uint8 matrix with one record
  % per column, exactly as the server sent it. A full queue never
  % overwrites: what it could not keep is counted (lost, and health), and
  % a growing count warns with the identifier kovane:recordsNotQueued.
  %
  % Every failure is an error with an identifier: kovane:notConnected,
  % kovane:lost, kovane:timedOut, kovane:connectFailed, kovane:refused,
  % kovane:closed, kovane:argument, ... (see docs/matlab.md).
  %
  % Options of the constructor, as name and value:
  %   'QueryPort', 'CommandPort'   the server's ports (26200 and 26100)
  %   'UseNextAvailablePort'       true: ask the port-query port for a command port
  %   'CommandTimeout'             seconds a request waits for the server (10)
  %   'LogFile'                    the client's diagnostic log
  %   'Connect'                    false: make the client, connect later

  properties (SetAccess = private)
    Server = 'localhost';
    QueryPort = 26200;
    CommandPort = 26100;
    UseNextAvailablePort = true;
  end

  properties (Constant)
    % The kinds of live data stream, in the C interface's order.
    Kinds = {'SE', 'ST', 'TT', 'CSC', 'EV', 'VT'};
    % The memory each kind's pull queue takes unless enablePull says otherwise.
    DefaultQueueBytes = 32 * 1024 * 1024;
  end

  % Hidden rather than private: once "clear functions" has reloaded the class,
  % Octave 7 refuses a live object its own private members, delete's included.
  properties (Hidden)
    Id = 0;                   % the gateway's handle; 0 once deleted
    ObjectNames = {};         % the server's objects, as objects() last gave them
    ObjectTypes = {};
    HaveObjects = false;
    RecordNames = {};         % record name ids' names, by id + 1
    Pulling = false(1, 6);    % which kinds have a queue
    RecordSizes = zeros(1, 6);
    Confirmed = zeros(1, 6);  % the token of the last batch each kind handed on
    NotQueued = zeros(1, 6);  % the loss count each kind last reported
  end

  methods
    function obj = Client(server, varargin)
      if nargin >= 1 && ~isempty(server)
        obj.Server = char(server);
      end
      connectNow = true;
      timeout = [];
      logFile = '';
      if mod(numel(varargin), 2) ~= 0
        error('kovane:argument', 'kovane.Client: options come as names and values');
      end
      for i = 1:2:numel(varargin)
        value = varargin{i + 1};
        switch lower(char(varargin{i}))
          case 'queryport', obj.QueryPort = double(value);
          case 'commandport', obj.CommandPort = double(value);
          case 'usenextavailableport', obj.UseNextAvailablePort = logical(value);
          case 'commandtimeout', timeout = double(value);
          case 'logfile', logFile = char(value);
          case 'connect', connectNow = logical(value);
          otherwise
            error('kovane:argument', 'kovane.Client: no option %s', char(varargin{i}));
        end
      end
      obj.Id = kovane_mex('create', obj.QueryPort, obj.CommandPort);
      for k = 1:numel(obj.Kinds)
        [~, ~, obj.RecordSizes(k)] = kovane_mex('kindInfo', k - 1);
      end
      try
        if ~isempty(timeout)
          kovane_mex('setCommandTimeout', obj.Id, max(1, round(timeout * 1000)));
        end
        if ~isempty(logFile)
          kovane_mex('openLog', obj.Id, logFile);
        end
        if connectNow
          obj.connect();
        end
      catch err
        obj.delete();   % no client is left behind by a constructor that fails
        rethrow(err);
      end
    end

    function delete(obj)
      % Disconnects and frees everything; the client is then unusable. Safe
      % to call again (Octave may run it once more when the variable goes).
      if obj.Id ~= 0
        id = obj.Id;
        obj.Id = 0;
        try
          kovane_mex('destroy', id);
        catch
          % Gone already: the MEX file was unloaded at exit.
        end
      end
    end

    function disp(obj)
      if obj.Id == 0
        state = 'closed';
      elseif kovane_mex('isConnected', obj.Id)
        state = 'connected';
      else
        state = 'not connected';
      end
      fprintf('  kovane.Client: %s (ports %d and %d), %s\n', obj.Server, obj.QueryPort, obj.CommandPort, state);
    end

    % --- the connection ------------------------------------------------------

    function connect(obj)
      % Connects and sets up the six streams.
      kovane_mex('connect', obj.Id, obj.Server, obj.UseNextAvailablePort);
    end

    function wasConnected = disconnect(obj)
      % Ends the connection; false when none was up. Records already queued
      % stay to be pulled.
      wasConnected = kovane_mex('disconnect', obj.Id);
    end

    function tf = isConnected(obj)
      % Whether the command connection is up, without asking the server.
      tf = kovane_mex('isConnected', obj.Id);
    end

    function tf = areWeConnected(obj)
      % Whether the server answers a request now (one exchange).
      tf = kovane_mex('areWeConnected', obj.Id);
    end

    function name = serverApplicationName(obj)
      name = kovane_mex('serverText', obj.Id, 'application');
    end

    function address = serverAddress(obj)
      address = kovane_mex('serverText', obj.Id, 'address');
    end

    % --- commands and objects ------------------------------------------------

    function reply = command(obj, text)
      % Sends a command ('-GetTimestamp') and returns the server's text reply.
      reply = kovane_mex('command', obj.Id, char(text));
    end

    function [names, types] = objects(obj)
      % The server's objects and their data types, asked anew: two cell rows.
      [names, types] = kovane_mex('objects', obj.Id);
      obj.ObjectNames = names;
      obj.ObjectTypes = types;
      obj.HaveObjects = true;
    end

    function count = open(obj, name, type)
      % Starts the records of one object; returns its open count. Its kind
      % gets a pull queue (DefaultQueueBytes) unless it has one.
      name = char(name);
      if nargin < 3 || isempty(type)
        type = obj.typeOf(name);
      end
      type = char(type);
      if ~obj.HaveObjects
        obj.objects();   % the server opens only objects of a list it gave
      end
      k = kovane_mex('kindOfDataType', type);
      if ~obj.Pulling(k + 1)
        obj.enablePull(obj.Kinds{k + 1}, max(64, floor(obj.DefaultQueueBytes / obj.RecordSizes(k + 1))));
      end
      count = kovane_mex('open', obj.Id, name, type);
    end

    function left = close(obj, name, type)
      % Counts one open of the object down; returns the opens left (0: its
      % records stopped).
      name = char(name);
      if nargin < 3 || isempty(type)
        type = obj.typeOf(name);
      end
      left = kovane_mex('close', obj.Id, name, char(type));
    end

    % --- records ---------------------------------------------------------------

    function enablePull(obj, kind, capacity)
      % Gives the kind a queue of capacity records (once per kind), before
      % its objects are opened.
      k = obj.kindNumber(kind);
      kovane_mex('enablePull', obj.Id, k, capacity);
      obj.Pulling(k + 1) = true;
      obj.NotQueued(k + 1) = 0;
    end

    function [records, ids, names, times, lost] = pull(obj, kind, maxRecords, timeout)
      % Takes up to maxRecords (1000) records of the kind, oldest first,
      % waiting up to timeout seconds (1; Inf: until records come) for the
      % first when there is none; Ctrl-C ends the wait.
      %   records  uint8, one record per column (empty when none came)
      %   ids      each record's object as a number; names(ids + 1) its name
      %   names    the object names of every id so far, a cell row
      %   times    when each record was received, seconds of kovane.now's clock
      %   lost     records of the kind that found the queue full, since it was made
      % Once the queue is empty and the stream can bring no more, an error:
      % kovane:notConnected, or kovane:lost when its data connection ended.
      if nargin < 3 || isempty(maxRecords), maxRecords = 1000; end
      if nargin < 4 || isempty(timeout), timeout = 1; end
      % Each method call and property read costs Octave microseconds: pull,
      % called a thousand times a second, makes few of them.
      slot = find(strcmp(kind, {'SE', 'ST', 'TT', 'CSC', 'EV', 'VT'}), 1);
      if isempty(slot)
        slot = obj.kindNumber(kind) + 1;
      end
      id = obj.Id;
      confirmed = obj.Confirmed(slot);
      [records, ids, times, lost, token] = kovane_mex('pull', id, slot - 1, maxRecords, confirmed);
      if isempty(ids) && timeout > 0
        % Short waits that take nothing, so an interrupt is seen between them.
        deadline = kovane_mex('now') + timeout;
        left = timeout;
        while left > 0
          if kovane_mex('wait', id, slot - 1, min(50, ceil(left * 1000)), confirmed) > 0
            [records, ids, times, lost, token] = kovane_mex('pull', id, slot - 1, maxRecords, confirmed);
            if ~isempty(ids), break; end
          end
          left = deadline - kovane_mex('now');
        end
      end
      names = obj.RecordNames;
      if ~isempty(ids) && max(ids) >= numel(names)
        names = [names, kovane_mex('recordNames', id, numel(names), max(ids) + 1)];
        obj.RecordNames = names;
      end
      if lost > 0 && lost > obj.NotQueued(slot)
        warning('kovane:recordsNotQueued', ...
                '%d %s records found the queue full and were dropped (%d in all): pull more often or give the queue more room', ...
                lost - obj.NotQueued(slot), obj.Kinds{slot}, lost);
        obj.NotQueued(slot) = lost;
      end
      % Last: the records are handed on. Until here the gateway holds them for
      % the next pull, should an interrupt end this one.
      obj.Confirmed(slot) = token;
    end

    function n = wait(obj, kind, timeout)
      % Waits up to timeout seconds for records of the kind without taking
      % any; returns how many are queued (0 at the time-out).
      k = obj.kindNumber(kind);
      deadline = kovane_mex('now') + timeout;
      left = timeout;
      n = 0;
      while true
        n = kovane_mex('wait', obj.Id, k, min(50, max(0, ceil(left * 1000))), obj.Confirmed(k + 1));
        left = deadline - kovane_mex('now');
        if n > 0 || left <= 0, break; end
      end
    end

    function h = health(obj, kind)
      % How one kind's stream is doing (a struct); with no kind, a struct
      % with a field for each kind.
      if nargin < 2
        h = struct();
        for k = 1:numel(obj.Kinds)
          h.(obj.Kinds{k}) = kovane_mex('health', obj.Id, k - 1);
        end
      else
        h = kovane_mex('health', obj.Id, obj.kindNumber(kind));
      end
    end

    % --- time ------------------------------------------------------------------

    function t = now(~)
      % Now on the clock of the receive times, in seconds: stamp your own
      % events with it to set them beside the records.
      t = kovane_mex('now');
    end

    function clock = estimateClock(obj, roundTrips)
      % Maps the server's clock onto ours from a burst of -GetTimestamp round
      % trips (30 unless told); each later estimate refines the drift.
      if nargin < 2, roundTrips = 30; end
      clock = kovane_mex('estimateClock', obj.Id, roundTrips);
    end

    function [serverTime, uncertainty] = toServerTime(obj, localTime)
      % The server's time (microseconds) at local times (seconds of now's
      % clock), and the uncertainty in microseconds.
      [serverTime, uncertainty] = kovane_mex('toServer', obj.Id, double(localTime));
    end

    function [localTime, uncertainty] = toLocalTime(obj, serverTime)
      % The local times (seconds of now's clock) at server times
      % (microseconds), and the uncertainty in microseconds.
      [localTime, uncertainty] = kovane_mex('toLocal', obj.Id, double(serverTime));
    end
  end

  methods (Hidden)
    function k = kindNumber(obj, kind)
      kind = char(kind);
      k = find(strcmp(kind, obj.Kinds), 1) - 1;
      if isempty(k)
        k = kovane_mex('kindOfDataType', kind);
      end
    end

    function type = typeOf(obj, name)
      if ~obj.HaveObjects
        obj.objects();
      end
      at = find(strcmp(name, obj.ObjectNames), 1);
      if isempty(at)
        error('kovane:unknownObject', 'kovane.Client: the server has no object %s', name);
      end
      type = obj.ObjectTypes{at};
    end
  end
end

function layout = layouts(kind)
  % kovane.layouts  Where the fields of each kind's records are, for
  % kovane.decode: a struct with a field per kind (or the one kind asked
  % for), each a struct of fields, each field a struct of
  %   offset  its first byte, counted from 0 as the record's bytes are numbered
  %   type    its MATLAB numeric class ('int32', 'uint16', ...), little-endian
  %   count   how many values (1 unless given)
  %
  %   L = kovane.layouts('CSC');
  %   L.sequence = struct('offset', 12, 'type', 'uint32');   % add your own
  %   v = kovane.decode(records, L);   % v.channel, v.samples, v.sequence
  %
  % The source field of each kind is the system's: the spike channel of SE,
  % ST and TT records and the channel of CSC records, int32 at bytes 8..11;
  % the tracker id of VT records, uint16 at bytes 2..3. A CSC record's
  % samples are given where quorvex-sim puts them: 508 int16 from byte 28.
  field = @(offset, type, count) struct('offset', offset, 'type', type, 'count', count);
  spike = struct('channel', field(8, 'int32', 1));
  known = struct( ...
    'SE', spike, 'ST', spike, 'TT', spike, ...
    'CSC', struct('channel', field(8, 'int32', 1), 'samples', field(28, 'int16', 508)), ...
    'EV', struct(), ...
    'VT', struct('trackerId', field(2, 'uint16', 1)));
  if nargin < 1
    layout = known;
  elseif ischar(kind) && isfield(known, kind)
    layout = known.(kind);
  else
    error('kovane:argument', 'kovane.layouts: no kind %s (SE, ST, TT, CSC, EV or VT)', char(kind));
  end
end

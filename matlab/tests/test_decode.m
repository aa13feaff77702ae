% kovane.decode through layouts: values, shapes, the kinds' own layouts, and
% layouts that do not fit.

%!shared records, layout
%! # Two records of 48 bytes: fields at known places, the rest noise.
%! records = uint8(randi([0 255], 48, 2));
%! records(3:4, :) = reshape(typecast(uint16([513 65535]), 'uint8'), 2, 2);
%! records(9:12, :) = reshape(typecast(int32([-7 2147483647]), 'uint8'), 4, 2);
%! records(29:34, :) = reshape(typecast(int16([-32768 0 32767 1 -1 300]), 'uint8'), 6, 2);
%! records(41:48, 2) = typecast(-2.5, 'uint8');
%! layout = struct('tracker', struct('offset', 2, 'type', 'uint16'), ...
%!                 'channel', struct('offset', 8, 'type', 'int32', 'count', 1), ...
%!                 'samples', struct('offset', 28, 'type', 'int16', 'count', 3));

%!test
%! v = kovane.decode(records, layout);
%! assert(fieldnames(v), {'tracker'; 'channel'; 'samples'});
%! assert(v.tracker, uint16([513 65535]));
%! assert(v.channel, int32([-7 2147483647]));
%! assert(v.samples, int16([-32768 1; 0 -1; 32767 300]));
%! w = kovane.decode(records(:, 2), struct('x', struct('offset', 40, 'type', 'double')));
%! assert(w.x, -2.5);

%!test  # no records: each field empty, of its type and height
%! v = kovane.decode(zeros(48, 0, 'uint8'), layout);
%! assert(size(v.samples), [3 0]);
%! assert(class(v.samples), 'int16');
%! assert(size(v.channel), [1 0]);

%!test  # every kind's layout fits its records
%! sizes = struct('SE', 112, 'ST', 176, 'TT', 304, 'CSC', 1044, 'EV', 184, 'VT', 1828);
%! for kind = kovane.Client.Kinds
%!   v = kovane.decode(zeros(sizes.(kind{1}), 3, 'uint8'), kovane.layouts(kind{1}));
%!   assert(isstruct(v));
%! end
%! all = kovane.layouts();
%! assert(fieldnames(all)', kovane.Client.Kinds);
%! assert(all.CSC.samples.offset + 2 * all.CSC.samples.count, 1044);

%!test  # what does not fit, or is no layout
%! bad = {struct('x', struct('offset', 45, 'type', 'int32')), ...   # past the end
%!        struct('x', struct('offset', -1, 'type', 'int8')), ...
%!        struct('x', struct('offset', 1.5, 'type', 'int8')), ...
%!        struct('x', struct('offset', 0, 'type', 'char')), ...
%!        struct('x', struct('offset', 0, 'type', 'int8', 'count', 0)), ...
%!        struct('x', struct('type', 'int8')), ...
%!        struct('x', 3), ...
%!        {1}};
%! for i = 1:numel(bad)
%!   expect_error('kovane:argument', @() kovane.decode(records, bad{i}));
%! end
%! expect_error('kovane:argument', @() kovane.decode(double(records), layout));
%! expect_error('kovane:argument', @() kovane.decode(zeros(2, 2, 2, 'uint8'), layout));
%! expect_error('kovane:argument', @() kovane.layouts('XX'));

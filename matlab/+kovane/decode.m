function values = decode(records, layout)
  % kovane.decode  The fields of records (uint8, one record per column, as
  % pull gives them) through a layout (see kovane.layouts): a struct with
  % the layout's fields, each count-by-records of the field's type (a row
  % for a single value).
  %
  %   [records, ids, names] = c.pull('CSC', 1000, 1.0);
  %   v = kovane.decode(records, kovane.layouts('CSC'));
  %   plot(double(v.samples(:)));
  if ~isa(records, 'uint8') || ndims(records) ~= 2
    error('kovane:argument', 'kovane.decode: the records must be a uint8 matrix, one record per column');
  end
  if ~isstruct(layout) || ~isscalar(layout)
    error('kovane:argument', 'kovane.decode: the layout must be a struct of fields');
  end
  numeric = {'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64', 'uint64', 'single', 'double'};
  [~, ~, endian] = computer();
  n = size(records, 2);
  names = fieldnames(layout);
  values = struct();
  for i = 1:numel(names)
    f = layout.(names{i});
    count = 1;
    if isfield(f, 'count'), count = f.count; end
    if ~isstruct(f) || ~isfield(f, 'offset') || ~isfield(f, 'type') || ~any(strcmp(f.type, numeric)) ...
        || ~isscalar(f.offset) || f.offset < 0 || f.offset ~= fix(f.offset) ...
        || ~isscalar(count) || count < 1 || count ~= fix(count)
      error('kovane:argument', 'kovane.decode: field %s needs an offset of 0 or more, a numeric type and a count of 1 or more', names{i});
    end
    width = numel(typecast(zeros(1, 1, f.type), 'uint8'));
    last = f.offset + count * width;
    if last > size(records, 1)
      error('kovane:argument', 'kovane.decode: field %s ends at byte %d, past the records'' %d bytes', ...
            names{i}, last, size(records, 1));
    end
    raw = records(f.offset + 1:last, :);
    v = typecast(raw(:), f.type);
    if endian == 'B'
      v = swapbytes(v);
    end
    values.(names{i}) = reshape(v, count, n);
  end
end

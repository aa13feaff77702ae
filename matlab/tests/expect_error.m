function err = expect_error(identifier, f)
  % Calls f and fails unless it raises an error with the identifier; returns the error.
  try
    f();
  catch err
    if ~strcmp(err.identifier, identifier)
      error('expected an error %s, got %s: %s', identifier, err.identifier, err.message);
    end
    return;
  end
  error('expected an error %s, got none', identifier);
end

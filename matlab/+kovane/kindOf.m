function kind = kindOf(dataType)
  % kovane.kindOf  The kind ('SE', 'ST', 'TT', 'CSC', 'EV' or 'VT') whose
  % records an object of the data type ('CscAcqEnt') sends.
  kinds = kovane.Client.Kinds;
  kind = kinds{kovane_mex('kindOfDataType', char(dataType)) + 1};
end

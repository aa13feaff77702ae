function t = now()
  % kovane.now  Now on the clock of the records' receive times, in seconds
  % from a fixed point of this computer (its start, on most systems). It never
  % goes back and is not moved by changes to the time of day.
  t = kovane_mex('now');
end

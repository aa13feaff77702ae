function [text, number] = version()
  % kovane.version  The client library's version: '1.2.0', and 10200.
  [text, number] = kovane_mex('version');
end

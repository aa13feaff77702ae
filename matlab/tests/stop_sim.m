function stop_sim(sim)
  % Ends a quorvex-sim of start_sim at once, as a crash would.
  kill(sim.pid, 9);
  for i = 1:200   % until it is gone, and its connections with it
    [~, text] = system(sprintf('ps -o stat= -p %d', sim.pid));
    if isempty(strtrim(text)) || any(strtrim(text)(1) == 'Z'), break; end
    pause(0.01);
  end
  if exist(sim.out, 'file'), delete(sim.out); end
end

-- wrk script of the server load benchmark: the game's request mix against `mirendal serve`.
-- Arguments (after --): the players file ("ID TOKEN" a line) and the mix:
--   reads   saved-game reads only
--   mix     50% saved-game reads, 15% saved-game writes, 15% event batches, 20% config reads

local players = {}
local mode = "reads"
local counter = 0
local save = string.rep("s", 8 * 1024)
local batch

function init(args)
  for line in io.lines(args[1]) do
    local id, token = line:match("^(%S+) (%S+)$")
    if id then players[#players + 1] = { id = id, auth = "Bearer " .. token } end
  end
  mode = args[2] or "reads"
  local events = {}
  for i = 1, 20 do
    events[i] = '{"name":"Level_start","params":{"Level_Name":"L' .. (i % 25 + 1) ..
        '"},"at":1798127400}'
  end
  batch = "[" .. table.concat(events, ",") .. "]"
  counter = math.random(1, 1000000)
end

function request()
  counter = counter + 1
  local p = players[counter % #players + 1]
  local path = "/v1/players/" .. p.id .. "/saved-game"
  if mode == "reads" then
    return wrk.format("GET", path, { ["Authorization"] = p.auth }, nil)
  end
  local pick = counter % 20
  if pick < 10 then
    return wrk.format("GET", path, { ["Authorization"] = p.auth }, nil)
  elseif pick < 13 then
    return wrk.format("PUT", path, { ["Authorization"] = p.auth, ["X-Played-Seconds"] = "600",
      ["X-Description"] = "Saved game at 12/24/2026 16:02:11",
      ["Content-Type"] = "application/octet-stream" }, save)
  elseif pick < 16 then
    return wrk.format("POST", "/v1/events", { ["Authorization"] = p.auth,
      ["Content-Type"] = "application/json" }, batch)
  else
    return wrk.format("GET", "/v1/config", {}, nil)
  end
end

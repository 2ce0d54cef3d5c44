-- Mixed load for bench/soak: rotates the request kinds, counts the requests sent per kind and
-- recognises each answer by its status and body (wrk does not tie an answer to its request), then
-- prints the counts of all threads as one line of JSON.
-- Arguments: the If-Modified-Since date, the size of the fallback page.

local threads = {}
local kinds = {"test", "public", "static", "range", "multirange", "conditional", "missing", "post"}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  local modified_since = args[1]
  fallback_size = tonumber(args[2])
  local requests = {
    test = wrk.format("GET", "/test"),
    public = wrk.format("GET", "/bench-4k.txt"),
    static = wrk.format("GET", "/bench-1m.bin"),
    range = wrk.format("GET", "/bench-1m.bin", {Range = "bytes=1000-8999"}),
    multirange = wrk.format("GET", "/bench-4k.txt", {Range = "bytes=0-99,1000-1099,-100"}),
    conditional = wrk.format("GET", "/bench-4k.txt", {["If-Modified-Since"] = modified_since}),
    missing = wrk.format("GET", "/no/such/page"),
    post = wrk.format("POST", "/test", {["Content-Type"] = "text/plain"}, "soak"),
  }
  rotation = {}
  for i, kind in ipairs(kinds) do rotation[i] = requests[kind] end
  sent = {}
  got = {}
  for _, kind in ipairs(kinds) do
    sent[kind] = 0
    got[kind] = 0
  end
  unexpected = {}
  next_kind = 0
end

function request()
  next_kind = next_kind % #kinds + 1
  sent[kinds[next_kind]] = sent[kinds[next_kind]] + 1
  return rotation[next_kind]
end

local function Recognise(status, headers, body)
  if status == 304 then return "conditional" end
  if status == 206 then
    local type = headers["Content-Type"] or ""
    if type:find("^multipart/byteranges") then return "multirange" end
    if #body == 8000 then return "range" end
  elseif status == 200 then
    if #body == 0 and headers["Content-Length"] == "0" then return "post" end
    if #body == 18 then return "test" end
    if #body == 4096 then return "public" end
    if #body == 1048576 then return "static" end
    if #body == fallback_size then return "missing" end
  end
  return nil
end

function response(status, headers, body)
  local kind = Recognise(status, headers, body)
  if kind then
    got[kind] = got[kind] + 1
  else
    local key = tostring(status) .. " " .. tostring(#body) .. " B"
    unexpected[key] = (unexpected[key] or 0) + 1
  end
end

local function Json(map)
  local parts = {}
  for key, value in pairs(map) do
    table.insert(parts, string.format('"%s": %d', key, value))
  end
  return "{" .. table.concat(parts, ", ") .. "}"
end

function done(summary, latency, requests)
  local sent_all, got_all, unexpected_all = {}, {}, {}
  for _, kind in ipairs(kinds) do
    sent_all[kind] = 0
    got_all[kind] = 0
  end
  for _, thread in ipairs(threads) do
    for kind, count in pairs(thread:get("sent")) do sent_all[kind] = sent_all[kind] + count end
    for kind, count in pairs(thread:get("got")) do got_all[kind] = got_all[kind] + count end
    for key, count in pairs(thread:get("unexpected")) do
      unexpected_all[key] = (unexpected_all[key] or 0) + count
    end
  end
  local e = summary.errors
  io.write(string.format(
    '{"requests": %d, "duration_us": %d, "bytes": %d, "p50_us": %d, "p99_us": %d, ' ..
    '"errors": {"connect": %d, "read": %d, "write": %d, "timeout": %d}, ' ..
    '"sent": %s, "got": %s, "unexpected": %s}\n',
    summary.requests, summary.duration, summary.bytes, latency:percentile(50),
    latency:percentile(99), e.connect, e.read, e.write, e.timeout, Json(sent_all),
    Json(got_all), Json(unexpected_all)))
end

-- Accounts on the operator's word: a member signs in to the messaging server with the name and
-- password of the app login, and the app server, which checked the phone number at registration
-- and keeps the password through changes and resets, says whether they are right. This server
-- makes no account and keeps no password: in-band registration and password changes do not
-- exist here.
--
-- It asks what the app asks: "shop/member/login.html" for a password, and
-- "shop/member/memberByLoginName.ajax" for whether a name is a member, each a form POST whose
-- field "v" is the JSON text of the request; "code" "200" in the answer means yes.
--
--   authentication = "app_server"
--   app_server_url = "https://app.example/mirvo/"   -- http only on a loopback address
--   app_server_cafile = "/path/ca.crt"              -- optional, besides the system's authorities

local http = require "net.http";
local async = require "util.async";
local json = require "util.json";
local cache = require "util.cache";
local url = require "socket.url";
local new_sasl = require "util.sasl".new;

local base = assert(module:get_option_string("app_server_url"), "app_server_url is required");
if base:sub(-1) ~= "/" then base = base .. "/"; end

local parsed = url.parse(base);
local function is_loopback(host)
	return host == "localhost" or host == "::1" or host == "[::1]" or (host or ""):match("^127%.%d+%.%d+%.%d+$") ~= nil;
end
-- Passwords travel in these requests: never in the clear off this machine.
if not parsed or not parsed.host or (parsed.scheme ~= "https" and not (parsed.scheme == "http" and is_loopback(parsed.host))) then
	error("app_server_url must be https, or http on a loopback address: " .. tostring(base));
end

local client = http.new({
	sslctx = {
		mode = "client", protocol = "tlsv1_2+", verify = { "peer", "fail_if_no_peer_cert" },
		capath = "/etc/ssl/certs", cafile = module:get_option_string("app_server_cafile"),
	};
	suppress_errors = true;
});

-- Whether a name is a member, as last answered: asked again after a while, bounded in size so
-- that names probed by strangers cannot fill the memory.
local known = cache.new(10000);
local known_for = module:get_option_number("app_server_member_cache_seconds", 300);

-- True or false as the app server answers; nil when it gave no readable answer.
local function ask(path, fields)
	local body = http.formencode({ v = json.encode(fields) });
	local reply, err = async.wait_for(client:request(base .. path, { method = "POST", body = body }));
	if not reply then
		module:log("warn", "the app server did not answer %s: %s", path, tostring(err));
		return nil;
	end
	if reply.code < 200 or reply.code > 299 then
		module:log("warn", "the app server answered %s with HTTP %d", path, reply.code);
		return nil;
	end
	local answer = json.decode(reply.body or "");
	if type(answer) ~= "table" or answer.code == nil then
		module:log("warn", "the app server's answer to %s is not a reply", path);
		return nil;
	end
	return tostring(answer.code) == "200";
end

local function remember(username, exists)
	known:set(username, { exists = exists, until_ = os.time() + known_for });
end

local provider = {};

function provider.test_password(username, password)
	local ok = ask("shop/member/login.html", { loginName = username, passWord = password });
	if ok then remember(username, true); end
	return ok;
end

function provider.user_exists(username)
	local entry = known:get(username);
	if entry and entry.until_ > os.time() then
		return entry.exists;
	end
	-- Only a task that may wait can ask (every stanza's is one); elsewhere a name not known to be
	-- missing counts as a member, so that nothing of a member's is dropped.
	if not async.ready() then
		return not entry or entry.exists;
	end
	local exists = ask("shop/member/memberByLoginName.ajax", { loginName = username });
	if exists == nil then
		return not entry or entry.exists;
	end
	remember(username, exists);
	return exists;
end

function provider.set_password()
	return nil, "passwords are set on the app server";
end

function provider.create_user()
	return nil, "accounts are made on the app server";
end

function provider.delete_user()
	return nil, "accounts are removed on the app server";
end

function provider.get_sasl_handler(session)
	return new_sasl(module.host, {
		plain_test = function(_, username, password)
			local ok = provider.test_password(username, password);
			if ok == nil then
				-- Not a wrong password: the member's device must keep it and try again later.
				session:close({ condition = "internal-server-error", text = "the app server did not answer" });
				return false, nil;
			end
			return ok, true;
		end;
	});
end

module:provides("auth", provider);

-- A Prosody for trying Velmora's XMPP back end on one machine and for its end-to-end tests:
-- one host, "localhost", reached on the loopback interface only. tools/xmpp-server/start-prosody
-- sets the folder, the ports and the app server through the environment and makes the
-- certificates.

local data = ENV_VELMORA_XMPP_DATA or "xmpp-data"
local c2s_port = tonumber(ENV_VELMORA_XMPP_PORT or "5222")
local https_port = tonumber(ENV_VELMORA_XMPP_HTTPS_PORT or "5281")
local app_server = ENV_VELMORA_APP_SERVER_URL or "http://127.0.0.1:8086/mirvo/"

data_path = data
pidfile = nil
-- The test machine may run everything as root; this server is a throwaway on loopback.
run_as_root = true
-- Each stanza makes short-lived tables (a copy for the archive, its serialised form): Lua's
-- generational collector spends far less time on them than the incremental default.
gc = { mode = "generational" }
log = { { levels = { min = ENV_VELMORA_XMPP_LOG or "warn" }, to = "console", timestamps = "%T" } }

interfaces = { "127.0.0.1" }
c2s_ports = { c2s_port }
c2s_direct_tls_ports = {}
s2s_ports = {}
component_ports = {}
http_ports = {}
http_interfaces = { "127.0.0.1" }
https_ports = { https_port }
https_interfaces = { "127.0.0.1" }

certificates = data .. "/certs"
https_certificate = data .. "/certs/localhost.crt"
https_key = data .. "/certs/localhost.key"

-- Accounts are the app server's (mod_auth_app_server.lua beside this file): a member signs in
-- with the app login's name and password, which the app server checks, so registration,
-- password changes and resets happen there alone. Nobody registers here.
plugin_paths = { ENV_VELMORA_XMPP_MODULES }
authentication = "app_server"
app_server_url = app_server
allow_registration = false
storage = "internal"

-- The app speaks to this loopback-only server in the clear (nothing leaves the machine) unless
-- it is given "XmppCaFile": then with STARTTLS, the certificate checked. The password checked
-- by the app server comes as SASL PLAIN, which a server reached beyond loopback must take over
-- TLS only (c2s_require_encryption = true, allow_unencrypted_plain_auth = false).
c2s_require_encryption = false
allow_unencrypted_plain_auth = true

-- Calls: with a TURN secret (shared with tools/xmpp-server/start-coturn) the server names its
-- STUN and TURN service to members (external service discovery) with credentials of a day.
local turn_secret = ENV_VELMORA_TURN_SECRET
local turn_module = turn_secret and "turn_external" or nil
turn_external_secret = turn_secret
turn_external_host = ENV_VELMORA_TURN_HOST or "127.0.0.1"
turn_external_port = tonumber(ENV_VELMORA_TURN_PORT or "3478")

modules_enabled = {
  "roster", "saslauth", "tls", "disco", "blocklist", "mam", "ping", "private",
  "bookmarks", "pep", "time", "version", "posix", turn_module,
}
modules_disabled = { "s2s", "smacks", "carbons" }

-- Every one-to-one message goes to the archive the client catches up from after a
-- reconnection or a restart.
default_archive_policy = true
archive_expires_after = "1w"
storage_archive_item_limit = 100000
max_archive_query_results = 100

VirtualHost "localhost"
  ssl = { certificate = data .. "/certs/localhost.crt", key = data .. "/certs/localhost.key" }

-- Groups: persistent rooms with members, archived.
Component "groups.localhost" "muc"
  modules_enabled = { "muc_mam" }
  muc_log_by_default = true
  muc_log_all_rooms = true
  muc_room_default_public_jids = true
  muc_room_default_persistent = true
  restrict_room_creation = "local"

-- Chatrooms: open rooms without membership.
Component "rooms.localhost" "muc"
  muc_room_default_public_jids = true
  muc_room_default_public = true
  restrict_room_creation = "local"

-- Attachments: uploads over HTTPS on the loopback port, downloaded by the receiver.
Component "upload.localhost" "http_file_share"
  http_file_share_size_limit = 16 * 1024 * 1024
  http_host = "localhost"
  http_external_url = "https://localhost:" .. https_port .. "/"

# fish completion for norvane. Installed as share/fish/vendor_completions.d/norvane.fish.

# Nothing after the first argument that is not an option (or after "--") is read.
function __norvane_reading_options
  set -l valued token cert key endpoint log-level module-flags modules config-timeout start \
    end application-id device-serial metric-name time-field limit timeout device-type \
    version phase timeout-hours notes output-dir project-type
  set -l words (commandline -opc)
  set -e words[1]
  while set -q words[1]
    set -l word $words[1]
    set -e words[1]
    if test "$word" = -- -o "$word" = - ; or not string match -q -- '-*' $word
      return 1
    end
    set -l name (string replace -r -- '^--?' '' $word)
    if not string match -q -- '*=*' $name; and contains -- $name $valued
      set -e words[1] # its value
    end
  end
  return 0
end

complete -c norvane -f
set -l c complete -c norvane -n __norvane_reading_options
# -l offers --name and -o offers -name: one dash and two are the same to the parser.

# Options with a value (-r: the value may also be the next argument).
$c -l token -o token -r -d 'API token (starts with nvk_). Falls back to NORVANE_API_TOKEN env var if not set.'
$c -l cert -o cert -r -F -d 'Path to client certificate PEM file (mTLS auth)'
$c -l key -o key -r -F -d 'Path to client private key PEM file (mTLS auth)'
$c -l endpoint -o endpoint -x -a 'logs events metrics device-types artifact-versions' -d 'Endpoint to query: "logs", "events", "metrics", "device-types", or "artifact-versions"'
$c -l log-level -o log-level -x -a 'DEBUG INFO WARNING ERROR CRITICAL' -d 'Log level to push: DEBUG, INFO, WARNING, ERROR, CRITICAL (used with --send-log-config)'
$c -l module-flags -o module-flags -x -d '32-bit module enable bitfield; use 4294967295 for all modules (used with --send-log-config)'
$c -l modules -o modules -x -d 'Comma-separated module names to enable, e.g. SYSTEM,SENSOR (alternative to --module-flags; used with --send-log-config)'
$c -l config-timeout -o config-timeout -x -d 'Seconds before device reverts to default config (used with --send-log-config)'
$c -l start -o start -x -d 'Start time (RFC3339, relative like "1h"/"24h", or epoch float)'
$c -l end -o end -x -d 'End time (RFC3339, relative, epoch float, or "now")'
$c -l application-id -o application-id -x -d 'Filter by application_id (omit for all)'
$c -l device-serial -o device-serial -x -d 'Filter by device_serial (omit for all)'
$c -l metric-name -o metric-name -x -d 'Metrics endpoint only: filter by metric_name'
$c -l time-field -o time-field -x -a '_time inserted_at' -d 'Timestamp field: "_time" (device clock) or "inserted_at" (ingest time)'
$c -l limit -o limit -x -d 'Maximum number of log entries to return (default: 1000, max: 10000)'
$c -l timeout -o timeout -x -d 'HTTP request timeout in seconds'
$c -l device-type -o device-type -x -d 'Target device type (used with --create-deployment and --endpoint device-types/artifact-versions)'
$c -l version -o version -x -d 'Firmware version to deploy (used with --create-deployment)'
$c -l phase -o phase -x -d 'Deployment rollout phase 1-10 (used with --create-deployment)'
$c -l timeout-hours -o timeout-hours -x -d 'Deployment timeout in hours (used with --create-deployment)'
$c -l notes -o notes -x -d 'Optional deployment notes (used with --create-deployment)'
$c -l output-dir -o output-dir -x -a '(__fish_complete_directories)' -d 'Directory to extract certificate files into (used with --extract-certs)'
$c -l project-type -o project-type -x -a 'python embedded all' -d 'Project type for integration hints: "python", "embedded", or "all" (used with --extract-certs)'

# Switches: never the next argument as value; --pretty=false turns one off.
$c -l health -o health -d 'Call /health and exit'
$c -l send-log-config -o send-log-config -d 'Push a log configuration to a device via POST /log-config'
$c -l list-modules -o list-modules -d 'List available log modules for a device (requires --application-id and --device-serial)'
$c -l pretty -o pretty -d 'Pretty-print JSON output'
$c -l list-applications -o list-applications -d 'List applications for the authenticated customer'
$c -l create-deployment -o create-deployment -d 'Create a new firmware deployment'
$c -l auto-advance -o auto-advance -d 'Auto-advance to next phase on success (used with --create-deployment)'
$c -l download-certs -o download-certs -d 'Download the certificate bundle zip for this account'
$c -l extract-certs -o extract-certs -d 'Download and extract the certificate bundle to --output-dir'
$c -s h -l help -o help -d 'Show the usage listing'

"""The usage listing the client writes to standard error, built from its option table."""

from __future__ import annotations

# (name, kind word or None for a switch, usage text, default as the suffix shows it or None)
OPTIONS = (
    ("token", "string",
     "API token (starts with nvk_). Falls back to NORVANE_API_TOKEN env var if not set.", None),
    ("cert", "string", "Path to client certificate PEM file (mTLS auth)", None),
    ("key", "string", "Path to client private key PEM file (mTLS auth)", None),
    ("health", None, "Call /health and exit", None),
    ("endpoint", "string", 'Endpoint to query: "logs", "events", "metrics", "device-types", '
                           'or "artifact-versions"', '"logs"'),
    ("send-log-config", None, "Push a log configuration to a device via POST /log-config",
     None),
    ("list-modules", None, "List available log modules for a device (requires "
                           "--application-id and --device-serial)", None),
    ("log-level", "string", "Log level to push: DEBUG, INFO, WARNING, ERROR, CRITICAL "
                            "(used with --send-log-config)", '"INFO"'),
    ("module-flags", "uint", "32-bit module enable bitfield; use 4294967295 for all modules "
                             "(used with --send-log-config)", "4294967295"),
    ("modules", "string", "Comma-separated module names to enable, e.g. SYSTEM,SENSOR "
                          "(alternative to --module-flags; used with --send-log-config)", None),
    ("config-timeout", "int", "Seconds before device reverts to default config (used with "
                              "--send-log-config)", "300"),
    ("start", "string", 'Start time (RFC3339, relative like "1h"/"24h", or epoch float)', None),
    ("end", "string", 'End time (RFC3339, relative, epoch float, or "now")', '"now"'),
    ("application-id", "string", "Filter by application_id (omit for all)", None),
    ("device-serial", "string", "Filter by device_serial (omit for all)", None),
    ("metric-name", "string", "Metrics endpoint only: filter by metric_name", None),
    ("time-field", "string", 'Timestamp field: "_time" (device clock) or "inserted_at" '
                             '(ingest time)', '"_time"'),
    ("limit", "int", "Maximum number of log entries to return (default: 1000, max: 10000)",
     "1000"),
    ("timeout", "int", "HTTP request timeout in seconds", "30"),
    ("pretty", None, "Pretty-print JSON output", "true"),
    ("list-applications", None, "List applications for the authenticated customer", None),
    ("create-deployment", None, "Create a new firmware deployment", None),
    ("device-type", "string", "Target device type (used with --create-deployment and "
                              "--endpoint device-types/artifact-versions)", None),
    ("version", "string", "Firmware version to deploy (used with --create-deployment)", None),
    ("phase", "int", "Deployment rollout phase 1-10 (used with --create-deployment)", "1"),
    ("timeout-hours", "int", "Deployment timeout in hours (used with --create-deployment)",
     "6"),
    ("auto-advance", None, "Auto-advance to next phase on success (used with "
                           "--create-deployment)", None),
    ("notes", "string", "Optional deployment notes (used with --create-deployment)", None),
    ("download-certs", None, "Download the certificate bundle zip for this account", None),
    ("extract-certs", None, "Download and extract the certificate bundle to --output-dir",
     None),
    ("output-dir", "string", "Directory to extract certificate files into (used with "
                             "--extract-certs)", '"."'),
    ("project-type", "string", 'Project type for integration hints: "python", "embedded", '
                               'or "all" (used with --extract-certs)', None),
)


def usage(program: str) -> str:
    """The whole listing for a process started as `program`."""
    lines = [f"Usage of {program}:\n"]
    for name, kind, text, default in sorted(OPTIONS, key=lambda o: o[0].encode()):
        lines.append(f"  -{name}" + (f" {kind}" if kind else "") + "\n")
        lines.append(f"    \t{text}" + (f" (default {default})" if default else "") + "\n")
    return "".join(lines)

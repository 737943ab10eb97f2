"""The sandbox's built-in answers: a small, believable account with every endpoint.

Every endpoint but /health and the bundle download wants credentials: a bearer token that
starts with the service's token prefix, or a verified client certificate. /health answers
anyone, but refuses a token that is presented and not valid.
"""

from __future__ import annotations

import datetime
import itertools
import json
import random
import threading
from urllib.parse import parse_qs

from sandbox import bundle
from sandbox.exchange import Reply, Request

TOKEN_PREFIX = "nvk_"
DEMO_TOKEN = "nvk_sandbox_demo_7f3a9c21"
CUSTOMER_ID = "cust-0042"
THING_NAME = "cust-0042-gateway-01"
BUNDLE_FILENAME = f"norvane-certs-{CUSTOMER_ID}.zip"
BUNDLE_PATH = f"/bundles/{CUSTOMER_ID}/{BUNDLE_FILENAME}"
MAX_LIMIT = 10000

APPLICATIONS = (
    {"id": "app-greenhouse", "name": "Greenhouse sensors"},
    {"id": "app-coldchain", "name": "Cold-chain trackers"},
    {"id": "app-meters", "name": "Water meters"},
)
DEVICES = (
    ("app-greenhouse", "GH-0001", "sensor-node"), ("app-greenhouse", "GH-0002", "sensor-node"),
    ("app-greenhouse", "GW-0100", "gateway"), ("app-coldchain", "CC-2001", "tracker"),
    ("app-coldchain", "CC-2002", "tracker"), ("app-meters", "WM-7001", "meter"),
)
MODULES = ("SYSTEM", "NETWORK", "SENSOR", "STORAGE", "OTA", "POWER", "MQTT", "SHELL")
LEVELS = ("DEBUG", "INFO", "INFO", "INFO", "WARNING", "ERROR")
MESSAGES = {
    "SYSTEM": ("boot complete in {n} ms", "heap free {n} bytes", "watchdog fed"),
    "NETWORK": ("link up, rssi -{n} dBm", "DHCP lease renewed", "reconnect attempt {n}"),
    "SENSOR": ("sample read: {n} raw", "calibration offset {n}", "sensor timeout"),
    "STORAGE": ("flash wear level {n}%", "log partition rotated", "fs check ok"),
    "OTA": ("checking for update", "download {n}% complete", "image verified"),
    "POWER": ("battery {n} mV", "entering deep sleep", "charger attached"),
    "MQTT": ("connected to broker", "publish queue depth {n}", "keepalive sent"),
    "SHELL": ("command executed", "session opened", "session closed"),
}
EVENT_TYPES = ("boot", "connectivity_lost", "connectivity_restored", "ota_started",
               "ota_finished", "watchdog_reset", "config_applied")
METRICS = (("temperature_c", 18.0, 31.0), ("humidity_pct", 35.0, 90.0),
           ("battery_mv", 3300.0, 4200.0), ("rssi_dbm", -95.0, -40.0))
DEVICE_TYPES = {
    "sensor-node": "Battery-powered climate sensor",
    "gateway": "Mains-powered LTE gateway",
    "tracker": "GNSS cold-chain tracker",
    "meter": "Ultrasonic water meter",
}
# Every sample is dated back from this instant, so the data stays the same from run to run.
EPOCH = datetime.datetime(2025, 1, 15, 12, 0, 0, tzinfo=datetime.timezone.utc)


def _iso(moment: datetime.datetime) -> str:
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"


def _make_logs(count: int) -> list[dict]:
    rng = random.Random(42)
    entries = []
    for i in range(count):
        application_id, serial, device_type = DEVICES[rng.randrange(len(DEVICES))]
        module = MODULES[rng.randrange(len(MODULES))]
        moment = EPOCH - datetime.timedelta(seconds=37 * i + rng.randrange(30))
        template = rng.choice(MESSAGES[module])
        entries.append({
            "_time": _iso(moment),
            "inserted_at": _iso(moment + datetime.timedelta(milliseconds=rng.randrange(4000))),
            "application_id": application_id,
            "device_serial": serial,
            "device_type": device_type,
            "level": rng.choice(LEVELS),
            "module": module,
            "message": template.format(n=rng.randrange(1, 5000)),
        })
    return entries


def _make_events(count: int) -> list[dict]:
    rng = random.Random(7)
    events = []
    for i in range(count):
        application_id, serial, device_type = DEVICES[rng.randrange(len(DEVICES))]
        events.append({
            "_time": _iso(EPOCH - datetime.timedelta(minutes=11 * i + rng.randrange(9))),
            "application_id": application_id,
            "device_serial": serial,
            "device_type": device_type,
            "event_type": rng.choice(EVENT_TYPES),
            "firmware_version": f"2.{rng.randrange(3, 6)}.{rng.randrange(10)}",
        })
    return events


def _make_metrics(count: int) -> list[dict]:
    rng = random.Random(11)
    samples = []
    for i in range(count):
        application_id, serial, device_type = DEVICES[rng.randrange(len(DEVICES))]
        name, low, high = METRICS[rng.randrange(len(METRICS))]
        samples.append({
            "_time": _iso(EPOCH - datetime.timedelta(minutes=5 * i)),
            "application_id": application_id,
            "device_serial": serial,
            "device_type": device_type,
            "metric_name": name,
            "value": round(rng.uniform(low, high), 2),
        })
    return samples


def _artifact_versions() -> list[dict]:
    versions = []
    for device_type in DEVICE_TYPES:
        for minor, patch in ((3, 0), (4, 2), (5, 1)):
            versions.append({
                "device_type": device_type,
                "version": f"2.{minor}.{patch}",
                "created_at": _iso(EPOCH - datetime.timedelta(days=30 * (6 - minor))),
                "size_bytes": 400000 + 1337 * minor * patch,
            })
    return versions


def _error(status: int, message: str) -> Reply:
    return Reply.json({"error": message}, status=status)


class DemoService:
    """Answers every endpoint from fixed demo data; `handle` never raises."""

    def __init__(self, sandbox):
        self.sandbox = sandbox
        self.logs = _make_logs(320)
        self.events = _make_events(140)
        self.metrics = _make_metrics(240)
        self.artifacts = _artifact_versions()
        self._serials = itertools.count(1)
        self._serial_lock = threading.Lock()
        self._bundle: bytes | None = None
        self.routes = {
            ("GET", "/health"): self.health,
            ("GET", "/logs"): lambda r: self.collection(r, "logs", self.logs, True),
            ("GET", "/events"): lambda r: self.collection(r, "events", self.events, False),
            ("GET", "/metrics"): lambda r: self.collection(r, "metrics", self.metrics, False),
            ("GET", "/device-types"): self.device_types,
            ("GET", "/artifact-versions"): self.artifact_versions,
            ("GET", "/applications"): self.applications,
            ("POST", "/log-config"): self.log_config,
            ("GET", "/device-modules"): self.device_modules,
            ("POST", "/deployments/create"): self.create_deployment,
            ("GET", "/certificate-bundle"): self.certificate_bundle,
            ("GET", BUNDLE_PATH): self.bundle_archive,
        }

    def handle(self, request: Request) -> Reply:
        route = self.routes.get((request.method, request.path))
        if route is None:
            known = any(path == request.path for _, path in self.routes)
            return _error(405 if known else 404,
                          "method not allowed" if known else f"no such endpoint: {request.path}")
        open_routes = {"/health", BUNDLE_PATH}
        if request.path not in open_routes:
            refusal = self._authenticate(request)
            if refusal is not None:
                return refusal
        return route(request)

    @staticmethod
    def _authenticate(request: Request) -> Reply | None:
        authorization = request.header("authorization")
        if authorization is not None:
            scheme, _, token = authorization.partition(" ")
            if scheme != "Bearer" or not token.startswith(TOKEN_PREFIX):
                return _error(401, "invalid API token")
            return None
        if request.client_subject:
            return None
        return _error(401, "authentication required: bearer token or client certificate")

    def _next_serial(self) -> int:
        with self._serial_lock:
            return next(self._serials)

    # Endpoints.

    def health(self, request: Request) -> Reply:
        if request.header("authorization") is not None:
            refusal = self._authenticate(request)
            if refusal is not None:
                return refusal
        return Reply.json({"status": "ok", "service": "norvane-sandbox", "version": "1.4.2"})

    def collection(self, request: Request, key: str, items: list[dict], logs: bool) -> Reply:
        query = {k: v[-1] for k, v in parse_qs(request.query, keep_blank_values=True).items()}
        try:
            limit = int(query.get("limit", "1000"))
        except ValueError:
            return _error(400, "limit must be an integer")
        if not 1 <= limit <= MAX_LIMIT:
            return _error(400, f"limit must be between 1 and {MAX_LIMIT}")
        if logs:
            if not query.get("start"):
                return _error(400, "start is required")
            if query.get("time_field", "_time") not in ("_time", "inserted_at"):
                return _error(400, "time_field must be _time or inserted_at")
        selected = [item for item in items if all(
            item.get(field) == query[field]
            for field in ("application_id", "device_serial", "device_type", "metric_name")
            if query.get(field))]
        page = selected[:limit]
        answer = {"customer_id": CUSTOMER_ID, "count": len(page), key: page,
                  "start": query.get("start", ""), "end": query.get("end", "now")}
        if logs:
            answer["time_field"] = query.get("time_field", "_time")
        return Reply.json(answer)

    def _application_id(self, request: Request) -> str | None:
        values = parse_qs(request.query).get("application_id")
        return values[-1] if values else None

    def device_types(self, request: Request) -> Reply:
        application_id = self._application_id(request)
        if not application_id:
            return _error(400, "application_id is required")
        names = sorted({t for a, _, t in DEVICES if a == application_id})
        types = [{"name": n, "description": DEVICE_TYPES[n],
                  "device_count": sum(1 for a, _, t in DEVICES if a == application_id and t == n)}
                 for n in names]
        return Reply.json({"application_id": application_id, "count": len(types),
                           "device_types": types})

    def artifact_versions(self, request: Request) -> Reply:
        application_id = self._application_id(request)
        if not application_id:
            return _error(400, "application_id is required")
        query = parse_qs(request.query)
        device_type = query.get("device_type", [""])[-1]
        types = {t for a, _, t in DEVICES if a == application_id}
        versions = [v for v in self.artifacts
                    if v["device_type"] in types and (not device_type
                                                      or v["device_type"] == device_type)]
        return Reply.json({"application_id": application_id, "count": len(versions),
                           "artifact_versions": versions})

    def applications(self, request: Request) -> Reply:
        return Reply.json({"customer_id": CUSTOMER_ID, "applications": list(APPLICATIONS)})

    def _json_body(self, request: Request, required: dict[str, type]) -> dict | Reply:
        if (request.header("content-type") or "").split(";")[0].strip() != "application/json":
            return _error(415, "Content-Type must be application/json")
        try:
            body = json.loads(request.body)
        except ValueError:
            return _error(400, "request body is not valid JSON")
        if not isinstance(body, dict):
            return _error(400, "request body must be a JSON object")
        for name, kind in required.items():
            if not isinstance(body.get(name), kind) or isinstance(body.get(name), bool) and \
                    kind is not bool:
                return _error(400, f"{name} is required")
        return body

    def log_config(self, request: Request) -> Reply:
        body = self._json_body(request, {"application_id": str, "device_serial": str,
                                         "log_level": str, "timeout_seconds": int})
        if isinstance(body, Reply):
            return body
        has_flags, has_names = "module_flags" in body, "log_modules" in body
        if has_flags == has_names:
            return _error(400, "exactly one of module_flags and log_modules is required")
        if has_flags and not (isinstance(body["module_flags"], int)
                              and 0 <= body["module_flags"] <= 0xFFFFFFFF):
            return _error(400, "module_flags must be a 32-bit unsigned integer")
        if has_names:
            names = body["log_modules"]
            if not isinstance(names, list) or not all(isinstance(n, str) for n in names):
                return _error(400, "log_modules must be a list of names")
            unknown = [n for n in names if n not in MODULES]
            if unknown:
                return _error(400, "unknown log modules: " + ",".join(unknown))
        return Reply.json({
            "status": "queued",
            "request_id": f"lc-{self._next_serial():05d}",
            "application_id": body["application_id"],
            "device_serial": body["device_serial"],
            "log_level": body["log_level"],
            "module_flags": body.get("module_flags", self._mask(body.get("log_modules", []))),
            "expires_in_seconds": body["timeout_seconds"],
        })

    @staticmethod
    def _mask(names: list[str]) -> int:
        return sum(1 << MODULES.index(n) for n in set(names))

    def device_modules(self, request: Request) -> Reply:
        query = parse_qs(request.query)
        application_id = query.get("application_id", [""])[-1]
        serial = query.get("device_serial", [""])[-1]
        if not application_id or not serial:
            return _error(400, "application_id and device_serial are required")
        return Reply.json({"application_id": application_id, "device_serial": serial,
                           "modules": [{"name": n, "bit": b} for b, n in enumerate(MODULES)]})

    def create_deployment(self, request: Request) -> Reply:
        body = self._json_body(request, {"application_id": str, "device_type": str,
                                         "version": str, "phase": int, "timeout_hours": int,
                                         "auto_advance": bool})
        if isinstance(body, Reply):
            return body
        now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        timeout_at = now + datetime.timedelta(hours=body["timeout_hours"])
        return Reply.json({
            "deployment_id": f"dep-{self._next_serial():05d}",
            "status": "created",
            "application_id": body["application_id"],
            "device_type": body["device_type"],
            "version": body["version"],
            "phase": body["phase"],
            "auto_advance": body["auto_advance"],
            "created_at": _iso(now),
            "timeout_at": _iso(timeout_at),
        }, status=201)

    def certificate_bundle(self, request: Request) -> Reply:
        return Reply.json({
            "customer_id": CUSTOMER_ID,
            "download_url": self.sandbox.url(BUNDLE_PATH, listener="api"),
            "filename": BUNDLE_FILENAME,
            "contents": list(bundle.BUNDLE_NAMES),
            "expires_in": 900,
        })

    def bundle_archive(self, request: Request) -> Reply:
        if self._bundle is None:
            self._bundle = bundle.demo_bundle(self.sandbox.pki, CUSTOMER_ID, THING_NAME,
                                              self.sandbox.url("", listener="data"))
        return Reply(headers=[("Content-Type", "application/zip"),
                              ("Content-Disposition",
                               f'attachment; filename="{BUNDLE_FILENAME}"')],
                     body=self._bundle)

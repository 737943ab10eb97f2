"""A local stand-in for the Norvane cloud service, for tests and demonstrations."""

from sandbox.exchange import Reply, Request, generated_body
from sandbox.server import Sandbox

__all__ = ["Reply", "Request", "Sandbox", "generated_body"]

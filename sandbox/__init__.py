"""A local stand-in for the Norvane cloud service, for tests and demonstrations."""

from sandbox.exchange import Reply, Request, endless_redirects, generated_body
from sandbox.server import Sandbox

__all__ = ["Reply", "Request", "Sandbox", "endless_redirects", "generated_body"]

// The bundle download: the archive fetched from the lookup's location with a plain client and
// saved, byte for byte, in the working directory.
#pragma once

#include <cstdint>
#include <string>

#include "output/failure.h"
#include "platform/expected.h"
#include "platform/http_client.h"
#include "service/runtime.h"

namespace norvane {

// Looks the bundle up, then streams it into a file named after the answer's `filename` and
// reports the byte count and the answer's `contents` on standard error. Returns the failure that
// ends the run: the lookup's, "ERROR: no download_url in response", "ERROR: download certificate
// bundle: %v", "ERROR: download failed: %d %s" (no file is touched then), "ERROR: create file
// %s: %v" or "ERROR: write file: %v".
Expected<Ok, Failure> doDownloadCerts(Runtime& runtime, const Credentials& credentials,
                                      std::int64_t timeoutSeconds);

// Sends the plain GET of `url`: no credentials, no time limit, verified server, proxy from the
// environment, at most 10 requests. The final answer goes to `receiver`.
Expected<Ok, HttpError> sendDownloadRequest(Runtime& runtime, const std::string& url,
                                            ResponseReceiver& receiver);

// "ERROR: download certificate bundle: %v" for a request that could not be formed or sent.
Failure downloadRequestFailure(const HttpError& error);

// "ERROR: download failed: %d %s" with the status and the body read so far.
Failure refusedDownloadFailure(int status, std::string_view body);

}  // namespace norvane

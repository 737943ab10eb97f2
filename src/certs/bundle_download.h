// The bundle download: the archive fetched from the lookup's location with a plain client and
// saved, byte for byte, in the working directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "platform/http/client.h"
#include "service/runtime.h"

namespace norvane {

// Looks the bundle up, then streams it into a file named after the answer's `filename` and
// reports the byte count and the answer's `contents` on standard error. Returns the failure that
// ends the run: the lookup's, "ERROR: no download_url in response", "ERROR: download certificate
// bundle: %v", "ERROR: download failed: %d %s" (no file is touched then), "ERROR: create file
// %s: %v" or "ERROR: write file: %v".
Expected<Ok, Failure> doDownloadCerts(Runtime& runtime, const CallSettings& settings);

// Sends the plain GET of `url`: no credentials, no time limit, verified server, proxy from the
// environment, at most 10 requests. The final answer goes to `receiver`.
Expected<Ok, http::HttpError> sendDownloadRequest(Runtime& runtime, const std::string& url,
                                                  http::ResponseReceiver& receiver);

// What ended a download whose answer had `status` and, as far as it was read, `body`: "ERROR:
// download certificate bundle: %v" when the request could not be formed or sent, else "ERROR:
// download failed: %d %s" for any status but 200, else `brokenBodyPrefix` and the cause when the
// body broke off. Nothing for a whole 200 answer.
std::optional<Failure> downloadFailure(const Expected<Ok, http::HttpError>& sent, int status,
                                       std::string_view body, std::string_view brokenBodyPrefix);

}  // namespace norvane

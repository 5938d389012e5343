// Outgoing mail: building each message for UUCP or the packet-radio queue, the
// composition workflow (body collection, editors, signature) and the queue list.
#pragma once
#include <ctime>
#include <optional>
#include <string>

#include "platform/dosfile.h"

// body: an open file positioned where the body starts, or null to collect it.
int send_message(platform::DosFile* body, const std::string& recipients,
                 const std::string* subject, bool mime);
long next_sequence_number();
std::string rfc822_date(std::time_t t);
std::optional<std::string> build_uucp_command(const std::string& templ, const std::string& file,
                                              const std::string& recipient, const std::string& subject);

int compose_message(std::string& buffer, bool send_file, bool attach);

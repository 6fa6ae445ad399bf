// A self-signed certificate made at run time, so no private key lives in the repository.
#pragma once

#include <string>

namespace fakeplatform {

struct TestCertificate {
  std::string certificatePem;
  std::string privateKeyPem;
};

// A P-256 certificate valid for one day for `host` (an IPv4 address or a DNS name). Throws
// std::runtime_error when OpenSSL fails.
TestCertificate MakeTestCertificate(const std::string& host);

}  // namespace fakeplatform

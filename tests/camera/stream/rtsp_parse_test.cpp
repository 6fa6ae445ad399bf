// RTSP request framing and parsing, the Digest check and the session description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/stream/server/rtsp_auth.h"
#include "camera/stream/server/rtsp_request.h"
#include "camera/stream/server/rtsp_sdp.h"

namespace {

using namespace pellium::rtsp;

TEST(RtspRequest, RequestLineAndHeaders) {
  const std::string text =
      "SETUP\trtsp://10.0.0.2:8554/cam1/streamid=1  RTSP/1.0\r\n"
      "cseq: 7\r\n"
      "Session: 00ff00ff00ff00ff;timeout=60\r\n"
      "Transport: RAW/RAW/UDP;unicast, RTP/AVP;multicast, RTP/AVP/TCP;unicast;interleaved=2-3, "
      "RTP/AVP;unicast;client_port=5000\r\n\r\n";
  Request r;
  ASSERT_EQ(parse_request(text.data(), text.size(), &r), ParseResult::Ok);
  EXPECT_EQ(r.method, "SETUP");
  EXPECT_EQ(url_path(r.url), "cam1/streamid=1");
  EXPECT_EQ(r.protocol, "RTSP/1.0");
  EXPECT_EQ(r.cseq, 7);
  EXPECT_EQ(r.session, "00ff00ff00ff00ff");
  ASSERT_EQ(r.transports.size(), 3u);  // the RAW entry is none of ours
  EXPECT_TRUE(r.transports[0].multicast);
  EXPECT_TRUE(r.transports[1].tcp);
  EXPECT_EQ(r.transports[1].interleaved[1], 3);
  EXPECT_EQ(r.transports[2].client_port[0], 5000);
  EXPECT_EQ(r.transports[2].client_port[1], 5001);

  struct { const char* text; ParseResult want; } cases[] = {
      {"OPT\r\n\r\n", ParseResult::Ignore},
      {"OPTIONS rtsp://h/a\r\n\r\n", ParseResult::Malformed},
      {"PLAY rtsp://h/a RTSP/1.0 extra\r\n\r\n", ParseResult::Ok},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_request(c.text, strlen(c.text), &r), c.want) << c.text;
  std::string long_url = "DESCRIBE rtsp://h/" + std::string(kMaxUrlChars, 'a') + " RTSP/1.0\r\n\r\n";
  EXPECT_EQ(parse_request(long_url.data(), long_url.size(), &r), ParseResult::Malformed);

  EXPECT_EQ(url_path("rtsp://u:p@h:554/rec/2024/a.rec"), "rec/2024/a.rec");
  EXPECT_EQ(url_path("rtsp://h:554"), "");
  EXPECT_EQ(url_path("/cam1"), "cam1");
}

TEST(RtspRequest, FramerJoinsSplitRequestsAndSkipsBodiesAndInterleavedData) {
  RequestFramer f;
  std::string head;
  std::string first = "OPTIONS rtsp://h/a RTSP/1.0\r\nCSeq: 1\r\n";
  ASSERT_TRUE(f.append(first.data(), first.size()));
  EXPECT_EQ(f.next(&head), RequestFramer::Next::NeedMore);
  std::string rest = "\r\nGET_PARAMETER rtsp://h/a RTSP/1.0\nContent-Length: 5\n\nhello";
  rest += std::string("$\x01\x00\x03xyz", 7);  // an RTCP report between requests
  rest += "PLAY rtsp://h/a RTSP/1.0\r\n\r\n";
  ASSERT_TRUE(f.append(rest.data(), rest.size()));
  std::vector<std::string> methods;
  while (f.next(&head) == RequestFramer::Next::Request) methods.push_back(head.substr(0, head.find(' ')));
  EXPECT_EQ(methods, (std::vector<std::string>{"OPTIONS", "GET_PARAMETER", "PLAY"}));
  EXPECT_EQ(f.buffered(), 0u);

  RequestFramer big;
  std::string flood(kRequestBufferBytes, 'A');
  ASSERT_TRUE(big.append(flood.data(), flood.size()));
  EXPECT_EQ(big.next(&head), RequestFramer::Next::TooLarge);
  RequestFramer body;
  std::string huge = "ANNOUNCE rtsp://h/a RTSP/1.0\r\nContent-Length: 100000\r\n\r\n";
  ASSERT_TRUE(body.append(huge.data(), huge.size()));
  EXPECT_EQ(body.next(&head), RequestFramer::Next::TooLarge);
}

TEST(RtspDigest, ResponseMustMatchAccountRealmAndNonce) {
  const std::string ok =
      "Digest username=\"admin\", realm=\"IP Camera\", nonce=\"0123456789abcdef\", uri=\"rtsp://h/cam1\", "
      "response=\"a81c468947356091b7406c62b34b24f3\", algorithm=MD5";
  auto valid = [](const std::string& auth, const std::string& nonce, const std::string& password) {
    return digest_valid(auth, "DESCRIBE", kDigestRealm, nonce, "admin", password);
  };
  EXPECT_TRUE(valid(ok, "0123456789abcdef", "secret"));
  EXPECT_FALSE(valid(ok, "fedcba9876543210", "secret"));  // another connection's nonce
  EXPECT_FALSE(valid(ok, "0123456789abcdef", "other"));
  EXPECT_FALSE(digest_valid(ok, "PLAY", kDigestRealm, "0123456789abcdef", "admin", "secret"));
  std::string no_uri = ok;
  no_uri.replace(no_uri.find("uri="), 3, "url");
  EXPECT_FALSE(valid(no_uri, "0123456789abcdef", "secret"));
  EXPECT_FALSE(valid("Basic YWRtaW46c2VjcmV0", "0123456789abcdef", "secret"));

  std::string n1 = make_nonce(), n2 = make_nonce();
  EXPECT_EQ(n1.size(), 16u);
  EXPECT_EQ(n1.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(n1, n2);
}

TEST(RtspSdp, PayloadTypesAndFormatParametersMatchThePacketizer) {
  SdpTrack audio;  // listed first: the audio track still gets 97, as its packets do
  audio.info.codec_type = 2;
  audio.info.codec_id = 7;
  audio.info.sample_rate = 48000;
  audio.info.channels = 2;
  SdpTrack video;
  video.info.codec_type = 1;
  video.info.codec_id = 5;
  // avcC record with one SPS and one PPS.
  video.extradata = {0x01, 0x64, 0x00, 0x1f, 0xff, 0xe1, 0x00, 0x04, 0x67, 0x64, 0x00, 0x1f,
                     0x01, 0x00, 0x03, 0x68, 0xee, 0x3c};
  SdpTrack alaw;
  alaw.info.codec_type = 2;
  alaw.info.codec_id = 2;
  alaw.info.sample_rate = 8000;
  alaw.info.channels = 1;
  std::string sdp;
  ASSERT_TRUE(write_sdp({audio, video, alaw}, &sdp));
  EXPECT_NE(sdp.find("c=IN IP4 0.0.0.0\r\n"), std::string::npos);
  EXPECT_NE(sdp.find("m=audio 0 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/48000/2\r\n"
                     "a=fmtp:97 profile-level-id=1;mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3; "
                     "config=1190\r\na=control:streamid=0\r\n"),
            std::string::npos)
      << sdp;
  EXPECT_NE(sdp.find("m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                     "a=fmtp:96 packetization-mode=1; sprop-parameter-sets=Z2QAHw==,aO48; profile-level-id=64001f\r\n"
                     "a=control:streamid=1\r\n"),
            std::string::npos)
      << sdp;
  EXPECT_NE(sdp.find("m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000/1\r\na=control:streamid=2\r\n"), std::string::npos);

  // AAC without a rate or a configuration cannot be described; neither can a text too long.
  audio.info.sample_rate = 0;
  EXPECT_FALSE(write_sdp({audio}, &sdp));
  video.extradata.assign(3000, 0x01);
  EXPECT_TRUE(write_sdp({video}, &sdp, 100000));
  EXPECT_FALSE(write_sdp({video, video, video, video, video, video, video, video, video, video, video, video,
                          video, video, video, video, video, video, video, video, video, video, video, video},
                         &sdp));
}

}  // namespace

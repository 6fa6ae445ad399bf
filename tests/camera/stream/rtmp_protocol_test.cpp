// RTMP protocol pieces on their own: AMF0, the chunk stream, the handshake, and the
// messages, play names and push addresses of the server and the push.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/stream/rtmp/amf0.h"
#include "camera/stream/rtmp/chunk.h"
#include "camera/stream/rtmp/handshake.h"
#include "camera/stream/rtmp/protocol.h"

using namespace pellium::rtmp;

namespace {

// Two digits per byte let the expected strings be split into wire fields. The loop variable is
// unsigned because a byte of 0x80 or more in a signed char would index before the table.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

// A failed decode is recorded without ending the test, and the caller then gets whatever values
// the decoder left in the vector.
std::vector<AmfValue> Decode(const std::string& s) {
  std::vector<AmfValue> v;
  EXPECT_TRUE(amf_decode_all(reinterpret_cast<const uint8_t*>(s.data()), s.size(), &v)) << Hex(s);
  return v;
}

// Records no failure of its own, so the table of malformed inputs can expect false.
bool DecodeOk(const std::string& s) {
  std::vector<AmfValue> v;
  return amf_decode_all(reinterpret_cast<const uint8_t*>(s.data()), s.size(), &v);
}

// Cuts the input as a socket might: 10 bytes with piece 3 arrive as 3, 3, 3 and 1. It stops at the
// first feed that fails but still returns the messages completed before it. piece must be above 0,
// or the loop would not advance.
std::vector<Message> Feed(ChunkReader& r, const std::string& bytes, size_t piece, bool* ok = nullptr) {
  std::vector<Message> out;
  bool good = true;
  for (size_t at = 0; at < bytes.size() && good; at += piece) {
    size_t n = std::min(piece, bytes.size() - at);
    good = r.feed(reinterpret_cast<const uint8_t*>(bytes.data() + at), n, &out);
  }
  if (ok != nullptr) *ok = good;
  return out;
}

}  // namespace

TEST(Amf0, EncodesKnownBytesAndRoundTrips) {
  std::string s;
  amf_put_string(s, "play");
  amf_put_number(s, 1);
  amf_put_null(s);
  amf_put_bool(s, true);
  // By field: string marker 02, length 4 and "play"; number marker 00 and 1.0 as a big-endian
  // double; null 05; boolean 01 with value 01.
  EXPECT_EQ(Hex(s), "020004706c6179" "003ff0000000000000" "05" "0101");

  // 70000 characters do not fit the 16-bit length of an ordinary AMF0 string (65535 at most), so
  // the nested value must travel as a long string; its type is checked after decoding.
  AmfValue obj = AmfValue::Object()
                     .set("a", AmfValue::Number(-2.5))
                     .set("nested", AmfValue::Ecma().set("s", AmfValue::String(std::string(70000, 'x'))))
                     .set("b", AmfValue::Bool(true));
  AmfValue arr;
  arr.type = AmfType::StrictArray;
  arr.items = {AmfValue::Number(7), AmfValue::String("z"), AmfValue::Null()};
  std::string enc;
  for (const AmfValue* v : {&obj, &arr}) EXPECT_TRUE(amf_encode(enc, *v));
  // Dates and undefined values come from peers only: the encoder has none to write, and
  // undefined reads as null. librtmp drops the name of a null property, so an object
  // holding one is refused rather than written wrong.
  AmfValue date;
  date.type = AmfType::Date;
  date.number = 1.5e12;
  // A refused value must leave the output as it was, even when the refusal comes from a property
  // inside an object, so the buffer is compared with this copy.
  std::string before = enc;
  EXPECT_FALSE(amf_encode(enc, date));
  EXPECT_FALSE(amf_encode(enc, AmfValue::Object().set("d", date)));
  EXPECT_FALSE(amf_encode(enc, AmfValue::Object().set("n", AmfValue::Null())));
  EXPECT_EQ(enc, before);
  // Written by hand since the encoder refuses dates: marker 0B, 1.5e12 as a big-endian double, and
  // a two-byte time zone, 11 bytes in all. The explicit length keeps the zero bytes in the string.
  // The 06 after it is an undefined value.
  enc += std::string("\x0B\x42\x75\xD3\xEF\x79\x80\x00\x00\x00\x00", 11) + "\x06";
  auto back = Decode(enc);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[0].get("a")->number, -2.5);
  const AmfValue* inner = back[0].get("nested")->get("s");
  EXPECT_EQ(inner->type, AmfType::LongString);
  EXPECT_EQ(inner->text.size(), 70000u);
  EXPECT_TRUE(back[0].get("b")->boolean);
  ASSERT_EQ(back[1].items.size(), 3u);
  EXPECT_EQ(back[1].items[1].text, "z");
  EXPECT_EQ(back[2].type, AmfType::Date);
  EXPECT_EQ(back[2].number, 1.5e12);
  EXPECT_EQ(back[3].type, AmfType::Null);
  // The ECMA array's count goes in front of its entries.
  std::string ecma;
  amf_encode(ecma, AmfValue::Ecma().set("k", AmfValue::Bool(false)));
  // Marker 08, a count of 1, the key length 1 and "k", boolean false, then the empty key and 09
  // that end the array.
  EXPECT_EQ(Hex(ecma), "0800000001" "00016b" "0100" "000009");
}

TEST(Amf0, RefusesMalformedInput) {
  std::string deep;
  // Each round opens an object and names a key "k" whose value is the next object, which nests
  // kAmfMaxDepth + 2 of them.
  for (int i = 0; i <= kAmfMaxDepth + 1; ++i) deep += std::string("\x03\x00\x01k", 4);
  std::string many("\x0A\x00\x00\x13\x88", 5);  // 5000 nulls: more values than one decode makes
  // The count 0x1388 matches the 5000 null bytes, so the array itself is well formed and only the
  // number of values can be the reason to refuse it.
  many += std::string(5000, '\x05');
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"short number", std::string("\x00\x3f\xf0", 3)},
      {"string beyond the input", std::string("\x02\x00\x05" "ab", 5)},
      {"long string beyond the input", std::string("\x0C\xFF\xFF\xFF\xFF" "a", 6)},
      {"object without its end", std::string("\x03\x00\x01k\x05", 5)},
      {"strict array count beyond the input", std::string("\x0A\x7F\xFF\xFF\xFF\x05", 6)},
      {"reference", std::string("\x07\x00\x01", 3)},
      {"AMF3 switch", std::string("\x11\x02", 2)},
      {"typed object", std::string("\x10\x00\x01" "C" "\x00\x00\x09", 7)},
      {"XML", std::string("\x0F\x00\x00\x00\x01" "x", 6)},
      {"end marker where a value begins", std::string("\x02\x00\x01" "a" "\x00\x00\x09", 7)},
      {"too deep", deep},
      {"too many values", many},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeOk(c.bytes)) << c.what;

  Command cmd;
  std::string play;
  amf_put_string(play, "play");
  amf_put_number(play, 4);
  EXPECT_TRUE(parse_command(kMsgCommandAmf0, play, &cmd));
  EXPECT_EQ(cmd.name, "play");
  EXPECT_EQ(cmd.transaction(), 4);
  // The AMF3 command type carries one leading byte before the same AMF0 values; an empty body,
  // tried below, lacks even that.
  EXPECT_TRUE(parse_command(kMsgCommandAmf3, std::string(1, '\0') + play, &cmd));
  // These nine bytes are a valid number, 1.0, but a command has to begin with its name as a
  // string.
  EXPECT_FALSE(parse_command(kMsgCommandAmf0, std::string("\x00\x3f\xf0\0\0\0\0\0\0", 9), &cmd));
  EXPECT_FALSE(parse_command(kMsgCommandAmf0, play + "\x07", &cmd));  // a bad value after the name
  EXPECT_FALSE(parse_command(kMsgCommandAmf3, "", &cmd));
}

TEST(ChunkStream, WrittenMessagesReadBackWhateverTheCuts) {
  // The rows sit on the edges of the format: 128 bytes fill one chunk and 129 need a second;
  // 0xFFFFFE plus 20 passes 0xFFFFFF, so only the second message needs an extended timestamp; ids
  // 63, 100 and 400 take a chunk basic header of one, two and three bytes.
  struct Case {
    size_t len;
    uint32_t chunk;
    uint32_t ts;
    uint32_t csid;
  } cases[] = {{0, 128, 0, 3}, {1, 128, 5, 4}, {128, 128, 40, 5}, {129, 128, 0xFFFFFE, 63},
               {5000, 1460, 0x1000000, 6}, {3000, 128, 1234, 100}, {700, 256, 9, 400}};
  for (const auto& c : cases) {
    std::string body(c.len, 0);
    for (size_t i = 0; i < c.len; ++i) body[i] = static_cast<char>(i * 7);
    std::string wire;
    chunk_write(wire, c.csid, kMsgVideo, 1, c.ts, body.data(), body.size(), c.chunk);
    chunk_write(wire, c.csid, kMsgAudio, 1, c.ts + 20, "ab", 2, c.chunk);
    // The predicted size has to match the written bytes exactly, including continuation headers
    // and extended timestamps.
    EXPECT_EQ(wire.size(), chunk_written_size(c.csid, c.ts, c.len, c.chunk) +
                               chunk_written_size(c.csid, c.ts + 20, 2, c.chunk));
    // One-byte pieces split every header at every position. The reader is new in each round
    // because it keeps its chunk size and stream state between feeds.
    for (size_t piece : {size_t{1}, size_t{7}, wire.size()}) {
      ChunkReader r;
      std::string set_size;
      // A reader starts with 128-byte chunks, so this message must come first and itself be cut at
      // 128. Without it, the 1460-byte chunks would be searched for a header after 128 bytes. The
      // reader also hands it on, hence three messages below.
      chunk_write(set_size, 2, kMsgSetChunkSize, 0, 0, body_u32(c.chunk).data(), 4, 128);
      auto got = Feed(r, set_size + wire, piece);
      ASSERT_EQ(got.size(), 3u) << c.len << "/" << piece;
      EXPECT_EQ(got[0].type, kMsgSetChunkSize);
      EXPECT_EQ(got[1].body, body);
      EXPECT_EQ(got[1].timestamp, c.ts);
      EXPECT_EQ(got[1].csid, c.csid);
      EXPECT_EQ(got[1].stream_id, 1u);
      EXPECT_EQ(got[2].timestamp, c.ts + 20);
      EXPECT_EQ(got[2].type, kMsgAudio);
    }
  }
}

TEST(ChunkStream, ExtendedTimestampFollowsEveryChunkHeader) {
  std::string body(200, 'v');
  std::string wire;
  chunk_write(wire, 4, kMsgVideo, 1, 0x1000000, body.data(), body.size(), 128);
  // 0x1000000 does not fit the 24-bit field, which holds FFFFFF while the real value follows the
  // header. Length 0xC8 is 200, sent as 128 + 72. The continuation header C4 (type 3, stream 4)
  // repeats the four timestamp bytes. The message stream id is little-endian, unlike the other
  // fields.
  std::string expect = std::string("\x04\xFF\xFF\xFF\x00\x00\xC8\x09\x01\x00\x00\x00\x01\x00\x00\x00", 16) +
                       std::string(128, 'v') + std::string("\xC4\x01\x00\x00\x00", 5) + std::string(72, 'v');
  EXPECT_EQ(Hex(wire), Hex(expect));
}

TEST(ChunkStream, CompressedHeadersAndAbort) {
  // As a peer sends them: a full header, then delta (type 1), timestamp-only (type 2) and
  // bare (type 3) headers, the last starting a new message with the previous delta.
  std::string w;
  // The top two bits of the first byte give the header type and the low six the chunk stream: 0x45
  // is type 1 on stream 5. Fields a shorter header omits are inherited, so "cc" and "dd" keep the
  // length 2 given with "bb".
  w += std::string("\x05\x00\x00\x64\x00\x00\x03\x08\x01\x00\x00\x00", 12) + "aaa";  // ts 100
  w += std::string("\x45\x00\x00\x14\x00\x00\x02\x08", 8) + "bb";                    // +20
  w += std::string("\x85\x00\x00\x0A", 4) + "cc";                                    // +10
  w += std::string("\xC5", 1) + "dd";                                                // +10 again
  // A message cut short by an Abort, then the next one whole.
  w += std::string("\x06\x00\x00\x00\x00\x01\x00\x09\x01\x00\x00\x00", 12) + std::string(128, 'x');
  // The Abort's four-byte body names chunk stream 6, where 128 of the announced 256 bytes have
  // arrived. The reader drops that part, and stream 6 can begin a new message.
  w += std::string("\x02\x00\x00\x00\x00\x00\x04\x02\x00\x00\x00\x00\x00\x00\x00\x06", 16);
  w += std::string("\x06\x00\x00\x00\x00\x00\x01\x09\x01\x00\x00\x00", 12) + "z";
  ChunkReader r;
  auto got = Feed(r, w, 3);
  // Four messages from stream 5 and "z". The Abort is consumed by the reader and not handed on,
  // unlike Set Chunk Size.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].timestamp, 100u);
  EXPECT_EQ(got[1].timestamp, 120u);
  EXPECT_EQ(got[1].body, "bb");
  EXPECT_EQ(got[2].timestamp, 130u);
  EXPECT_EQ(got[3].timestamp, 140u);
  EXPECT_EQ(got[3].body, "dd");
  EXPECT_EQ(got[3].stream_id, 1u);
  EXPECT_EQ(got[4].body, "z");
}

TEST(ChunkStream, MalformedInputBreaksTheReader) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"message beyond the limit", std::string("\x03\x00\x00\x00\x20\x00\x00\x09\x00\x00\x00\x00", 12)},
      {"stream opened without a full header", std::string("\x43\x00\x00\x00\x00\x00\x01\x09", 8) + "x"},
      {"chunk size 0", std::string("\x02\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x00\x00\x00", 16)},
      {"new header inside a message",
       std::string("\x03\x00\x00\x00\x00\x01\x00\x09\x00\x00\x00\x00", 12) + std::string(128, 'a') +
           std::string("\x43\x00\x00\x00\x00\x00\x01\x09", 8) + "b"},
  };
  for (const auto& c : cases) {
    // With a limit of 4096, the first row fails on its header alone: it announces 0x200000 bytes
    // and sends none of them.
    ChunkReader r(4096);
    bool ok = true;
    Feed(r, c.bytes, c.bytes.size(), &ok);
    EXPECT_FALSE(ok) << c.what;
    std::vector<Message> out;
    // 0x02 could begin a proper header, yet it is refused: after an error the reader no longer
    // knows where chunks begin, so it does not recover.
    EXPECT_FALSE(r.feed(reinterpret_cast<const uint8_t*>("\x02"), 1, &out)) << c.what << ": stays broken";
  }
  // The second argument limits the chunk streams to 3. Ids 3, 4 and 5 fill it and id 6 fails,
  // while the three messages already completed are still returned.
  ChunkReader r(4096, 3);
  std::string many;
  for (int csid = 3; csid < 7; ++csid) chunk_write(many, static_cast<uint32_t>(csid), kMsgAudio, 0, 0, "a", 1, 128);
  bool ok = true;
  auto got = Feed(r, many, many.size(), &ok);
  EXPECT_FALSE(ok) << "a fourth chunk stream";
  EXPECT_EQ(got.size(), 3u);
}

TEST(Handshake, ProbeReplyAndEcho) {
  struct Case {
    std::string first;
    int expect;
  } cases[] = {{std::string("\x03\0\0\0\0", 5), 0}, {std::string("\x03LAVI", 5), -1},
               {std::string("\x06\0\0\0\0", 5), -1}, {std::string("\x03LAVx", 5), 0}};
  for (const auto& c : cases) {
    // The probe looks at the version byte and the four after it: version 6 is refused, and so is
    // version 3 followed by "LAVI", but "LAVx" passes because all four letters must match.
    EXPECT_EQ(handshake_probe(reinterpret_cast<const uint8_t*>(c.first.data())), c.expect) << Hex(c.first);
  }
  std::string c0c1 = handshake_client_hello(777);
  ASSERT_EQ(c0c1.size(), 1 + kHandshakeBytes);
  std::string s = handshake_server_reply(reinterpret_cast<const uint8_t*>(c0c1.data()), 1000);
  ASSERT_EQ(s.size(), 1 + 2 * kHandshakeBytes);
  EXPECT_EQ(s[0], 3);
  EXPECT_EQ(s.substr(1, 4), std::string("\0\0\x03\xe8", 4));   // S1: the server's time
  EXPECT_EQ(s.substr(1 + kHandshakeBytes), c0c1.substr(1));      // S2: C1 as it came
  std::string c2;
  ASSERT_TRUE(handshake_client_reply(reinterpret_cast<const uint8_t*>(s.data()), &c2));
  // C2 is S1 echoed, which starts after the single S0 byte.
  EXPECT_EQ(c2, s.substr(1, kHandshakeBytes));
  s[0] = 6;
  EXPECT_FALSE(handshake_client_reply(reinterpret_cast<const uint8_t*>(s.data()), &c2));
}

TEST(RtmpMessages, CommandsCarryTheirFields) {
  auto v = Decode(cmd_connect_result(1, false, 3));
  ASSERT_EQ(v.size(), 4u);
  // A refused connect is still named "_result"; the refusal shows in the code and description,
  // whose spelling is compared exactly.
  EXPECT_EQ(v[0].text, "_result");
  EXPECT_EQ(v[2].get("fmsVer")->text, "FMS/3,5,1,1");
  EXPECT_EQ(v[3].get("code")->text, "NetConnection.Connect.UnSuccess");
  EXPECT_EQ(v[3].get("description")->text, "Connection UnSuccessed.");
  EXPECT_EQ(v[3].get("objectEncoding")->number, 3);
  EXPECT_EQ(v[3].get("data")->get("version")->text, "3,5,1,1");

  v = Decode(cmd_on_status(0, "_error", "NetStream.Play.StreamNotFound", "this streamid not founded!", "cam9"));
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[1].number, 0);
  EXPECT_EQ(v[2].type, AmfType::Null);
  EXPECT_EQ(v[3].get("level")->text, "_error");
  EXPECT_EQ(v[3].get("details")->text, "cam9");
  EXPECT_EQ(v[3].get("clientid")->text, "LAVICLIENT");
  v = Decode(cmd_on_status(7, nullptr, "NetStream.Pause.Notify", nullptr, "cam9"));
  // A null level leaves the property out altogether, and get() returns null for a name that is
  // absent.
  EXPECT_EQ(v[3].get("level"), nullptr);

  // Two bytes of event type, four of stream id, then the buffer length, 3000 = 0xbb8.
  EXPECT_EQ(Hex(body_user_control(kUcSetBufferLength, 1, 3000)), "0003" "00000001" "00000bb8");
  EXPECT_EQ(Hex(body_peer_bandwidth(2500000, 2)), "002625a0" "02");
}

TEST(RtmpMessages, MetadataFollowsTheTracks) {
  MetaVideo video{true, 5, 1920, 1080, 25, 4000000};
  MetaAudio audio{true, 7, 48000, 16, 2, 64000};
  auto v = Decode(data_metadata(0, video, audio));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].text, "@setDataFrame");
  EXPECT_EQ(v[1].text, "onMetaData");
  const AmfValue& md = v[2];
  EXPECT_EQ(md.type, AmfType::EcmaArray);
  // A duration of 0 is left out; the second call passes 30 and gets both duration and
  // canSeekToEnd.
  EXPECT_EQ(md.get("duration"), nullptr);
  // The tracks' codec ids are translated to FLV's: video 5 becomes 7 (AVC) and audio 7 becomes 10
  // (AAC). The bit rate goes from 4000000 bits to 4000 kilobits.
  EXPECT_EQ(md.get("videocodecid")->number, 7);
  EXPECT_EQ(md.get("audiocodecid")->number, 10);
  EXPECT_EQ(md.get("videodatarate")->number, 4000);
  EXPECT_TRUE(md.get("stereo")->boolean);
  EXPECT_TRUE(md.get("hasAudio")->boolean);

  // Codecs FLV has no id for announce none; a silent audio track is no audio.
  video.codec_id = 7;
  audio = MetaAudio{true, 5, 0, 0, 1, 0};
  auto md2 = Decode(data_metadata(30, video, audio))[2];
  EXPECT_EQ(md2.get("videocodecid"), nullptr);
  EXPECT_EQ(md2.get("audiocodecid"), nullptr);
  EXPECT_FALSE(md2.get("hasAudio")->boolean);
  EXPECT_EQ(md2.get("duration")->number, 30);
  EXPECT_TRUE(md2.get("canSeekToEnd")->boolean);
}

TEST(RtmpNames, PlayNamesAndPushTargets) {
  // The query is split before its values are decoded, so the %26 in the password becomes "&"
  // without ending the field. The vp value gains a closing slash.
  PlayName p = parse_play_name("cam1?un=admin&pw=p%40ss%26x&vp=rec");
  EXPECT_EQ(p.name, "cam1");
  EXPECT_EQ(p.user, "admin");
  EXPECT_EQ(p.password, "p@ss&x");
  EXPECT_EQ(p.vpath, "rec/");
  EXPECT_EQ(parse_play_name("live/cam2").name, "live/cam2");

  // A port of 0 gives 1935 unless the URL names one. For a URL host, the app is its path, less any
  // closing slash. For a bare address, the publish name supplies both parts: "live/cam3" gives app
  // "live" and stream "cam3".
  struct Case {
    const char* host;
    uint16_t port;
    const char* publish;
    bool ok;
    const char* url;
    const char* app;
    const char* stream;
  } cases[] = {
      {"rtmp://10.0.0.5/live", 0, "cam1", true, "rtmp://10.0.0.5:1935/live/cam1", "live", "cam1"},
      {"rtmp://10.0.0.5:1936/live", 0, "cam1", true, "rtmp://10.0.0.5:1936/live/cam1", "live", "cam1"},
      {"rtmp://h/app/inst/", 2000, "c", true, "rtmp://h:2000/app/inst/c", "app/inst", "c"},
      {"10.0.0.6", 1940, "live/cam3", true, "rtmp://10.0.0.6:1940/live/cam3", "live", "cam3"},
      {"10.0.0.6", 0, "cam3", false, "", "", ""},
      {"rtmp:///live", 0, "cam1", false, "", "", ""},
      {"rtmp://h/live", 0, "", false, "", "", ""},
  };
  for (const auto& c : cases) {
    PushTarget t;
    ASSERT_EQ(push_target(c.host, c.port, c.publish, &t), c.ok) << c.host;
    if (!c.ok) continue;
    EXPECT_EQ(t.url, c.url);
    EXPECT_EQ(t.app, c.app);
    EXPECT_EQ(t.stream, c.stream);
    EXPECT_EQ(t.tc_url, std::string(c.url).substr(0, std::string(c.url).rfind('/')));
  }
}

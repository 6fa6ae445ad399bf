// Time-outs, limits and sizes of the stream library, in one place so tests can use them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellium::tun {

// Threads: the library's workers run FFmpeg, librtmp and Jansson code, so they get a real
// stack rather than a few kilobytes.
constexpr size_t kWorkerStackBytes = 512 * 1024;
constexpr int kPoolDefaultStep = 20;
constexpr int kPoolMinStep = 5;
constexpr int kPoolMaxStep = 100;

// Timer service.
constexpr int kTimerEntries = 1024;
constexpr int kTimerPassMs = 100;

// Frame ring.
constexpr int kRingMinSlots = 20;
constexpr int kRingMaxSlots = 10000;
constexpr size_t kRingBlockHead = 256;
constexpr size_t kRingHeaderRoom = 240;  // where a sender writes the 16-byte data header

// Socket helpers.
constexpr int kRecvStepMs = 1000;
constexpr int kSendPieceBytes = 2048;
constexpr int kSendStepMs = 200;
constexpr int kZeroSendLimit = 31;
// However the budget is restored by progress, one call never takes longer than this many
// budgets (a peer that trickles a byte at a time cannot hold a thread for ever).
constexpr int kMaxBudgetsPerCall = 10;
constexpr int kMaxCallMs = 120000;
constexpr int kConnectStepMs = 3000;

// Message channel.
constexpr size_t kMsgHeadBytes = 112;
constexpr uint32_t kMaxBodyBytes = 0xFFFFFF;  // 24-bit length field
constexpr uint64_t kMaxAttachmentBytes = 1ull << 30;  // attachments written to a file
constexpr uint32_t kMaxDataBlockBytes = 16u << 20;  // attached blocks kept in memory
constexpr int kFilePieceBytes = 4096;
constexpr size_t kDownDirMax = 255;
constexpr int kUploadReadMs = 1000;
constexpr int kUploadRetryMs = 1000;
constexpr int kDownloadReadMs = 10000;
constexpr size_t kDownloadBodyMax = 2048;
constexpr int kCloseWaitMs = 10000;

// Own stream protocol.
constexpr size_t kDataHeadBytes = 16;
constexpr uint32_t kMaxFrameBytes = 16u << 20;
constexpr int kMinExchangeMs = 4000;
constexpr size_t kRecvBufferDefault = 102400;
constexpr size_t kRecvBufferCap = 1u << 20;
constexpr int kSocketRecvBuffer = 262144;
constexpr int kStartBudgetMs = 5000;
constexpr int kKeepAliveMs = 10000;
constexpr int kLiveWaitMs = 500;
constexpr int kSilenceStepMs = 400;
constexpr int kDefaultSilenceMs = 10000;
constexpr int kHeadReadMs = 1000;
constexpr int kPayloadReadMs = 10000;
constexpr int kReconnectWaitMs = 4100;
constexpr int kControlBudgetMs = 10000;
constexpr int kSeekWaitMs = 1000;
constexpr int kMulticastTtl = 100;

// Client streams.
constexpr int kDefaultStreamTimeoutMs = 3000;
constexpr int kMaxStreams = 16;
constexpr int kReadFailuresForLoss = 3;
constexpr int kRtspReconnectMs = 10000;
constexpr int kRtmpReconnectMs = 5000;
constexpr int kRtmpConnectMs = 5000;
constexpr int kRtmpSocketTimeoutMs = 3000;

// Device search and firmware update (UDP multicast).
constexpr const char* kSearchGroup = "234.200.200.1";
constexpr uint16_t kSearchDevicePort = 54352;
constexpr uint16_t kSearchClientPort = 54351;
constexpr int kSearchRecvBuffer = 65536;
constexpr size_t kSearchReplyMax = 8191;   // bytes of one search reply taken
constexpr size_t kUpdateReportMax = 1023;  // bytes of one update report taken
constexpr size_t kUpdateReportOut = 912;   // caller's buffer for one report's body
constexpr int kUpdateTtl = 100;
constexpr size_t kDatagramMax = 65507;     // largest IPv4 UDP payload

// Multicast data.
constexpr int kMcastSocketBuffer = 65536;
constexpr size_t kMcastDatagramBytes = 2048;
constexpr int kMinPortRingSlots = 3;
constexpr int kMcastWaitMs = 200;

// PTZ command server.
constexpr int kPtzBacklog = 8;
constexpr int kPtzListenerTimeoutMs = 2000;
constexpr int kPtzConnTimeoutMs = 3000;
constexpr int kPtzPollMs = 1000;
constexpr int kPtzMaxConnections = 2048;
constexpr size_t kPtzCommandBytes = 64;
constexpr size_t kPtzDatagramBytes = 256;

// Transparent ports.
constexpr int kPortWaitMs = 400;
constexpr int kPortHeadReadMs = 10000;
constexpr int kPortPayloadReadMs = 10000;
constexpr int kPortSendMs = 10000;
constexpr int kPortMsgReadMs = 1000;

// Stream server.
constexpr int kMaxSessions = 2048;
// Sessions that have not yet passed a check of the application (a request it accepted,
// valid RTSP credentials, a stream that plays) have a budget of their own and a share per
// peer address, so that they never take the seats of playing viewers: at an address's share
// or at the budget the oldest unchecked session of the newcomer's address gives way (the
// oldest of any address when its own has none); a newcomer is never refused for them.
constexpr int kMaxUncheckedSessions = 512;
constexpr int kMaxUncheckedPerAddress = 64;
// What a session that has not passed a check may send in one message: body and attached
// bytes are bounded small and kept in memory (nothing goes to disk before the check).
constexpr uint32_t kUncheckedBodyBytes = 64 * 1024;
constexpr uint32_t kUncheckedAttachmentBytes = 64 * 1024;
// A message's header and body must be complete this long after its first byte, however
// its bytes trickle in.
constexpr int kMsgRequestDeadlineMs = 10000;
// Out of descriptors: the listeners rest this long (doubling up to the second figure while
// accepting keeps failing) instead of being polled again at once.
constexpr int kAcceptBackoffMs = 100;
constexpr int kAcceptBackoffMaxMs = 1000;
// Descriptors a server wants: two per session at most (a UDP pair of an RTSP track, a
// recording) and some spare; the soft limit is raised towards this at the start.
constexpr int kServerDescriptors = 2 * kMaxSessions + 256;
constexpr int kServerPollMs = 1000;      // one turn of the server thread at most
constexpr int kPeriodicMs = 1000;        // idle countdowns and stalls are checked this often
constexpr int kSessionIdleS = 30;        // a message session silent this long is closed
constexpr int kMsgStallMs = 3000;        // a message begun and not continued within this is a failure
constexpr int kMsgReadChunk = 65536;
constexpr size_t kMsgReadBudget = 1u << 20;  // bytes of one session read before others get a turn
constexpr int kMsgsPerTurn = 16;         // messages of one session handled before others get a turn
constexpr int kReplyBudgetMs = 2000;     // a reply that cannot leave within this closes its session
constexpr int kLingerMs = 2000;          // a closing session's last reply gets this long to leave
constexpr int kIndexBudgetMs = 4000;
constexpr int kStartWaitMs = 10000;      // libavms_start waits this long for the listeners
constexpr int kStreamSendBuffer = 262144;
constexpr int kUdpDatagramBytes = 1460;
// Output queued for one connection: frames beyond this are dropped for that viewer alone
// (it then waits for the next key frame); messages beyond the second limit close it.
constexpr size_t kViewerQueueBytes = 1u << 20;
// A distributor with many viewers splits each frame's walk over helper threads: a part
// per this many viewers, at most this many parts (its own thread walks one of them).
constexpr size_t kFanoutPartViewers = 256;
constexpr size_t kFanoutMaxParts = 4;
// Frames that waited in a distributor's ring handed out in one round (when its viewers
// allow it), so that parts need not wait for each other at every frame to catch up.
constexpr size_t kFanoutRoundFrames = 16;
constexpr size_t kMessageQueueBytes = 40u << 20;
constexpr int kRecordedReadMs = 1000;     // a pause or seek of a recorded viewer arrives whole within this
constexpr int kRecordedStallMs = 10000;  // a recorded viewer that takes no bytes this long is dropped
constexpr int kPublishStartMs = 5000;
constexpr int kSearchTtl = 100;
constexpr size_t kSearchDatagramMax = 4095;

// RTMP server and push.
constexpr int kRtmpHandshakeMs = 2000;      // C0 and C1 must be in within this of the accept
constexpr int kRtmpMessageDeadlineMs = 10000;  // a message begun must be complete within this
constexpr int kRtmpIdleS = 60;              // a connection that plays nothing and sends nothing
constexpr uint32_t kRtmpMaxMessage = 1u << 20;  // longest message taken from a peer
constexpr size_t kRtmpMaxChunkStreams = 64;
constexpr int kRtmpReadChunk = 65536;
constexpr int kRtmpReadsPerTurn = 8;
constexpr int kRtmpSendBuffer = 32768;
// A player's audio messages wait for its next video message and leave with it in one
// write (a write per message costs the server most of its time with many players):
// at most this many, spanning at most this long, so audio keeps flowing without video.
constexpr size_t kRtmpHeldAudio = 4;
constexpr uint32_t kRtmpHeldAudioMs = 100;
constexpr int kRtmpPushConnectMs = 5000;
constexpr int kRtmpPushStepMs = 5000;       // each answer of the publishing dialogue
constexpr int kRtmpPushRedirects = 3;

// Pushes of a live stream to another server.
constexpr int kPushRetryMs = 5000;
constexpr int kPushConnectMs = 10000;
constexpr int kPushReplyMs = 1000;

// Multicast outputs of a live stream.
constexpr size_t kMcastOutDatagramBytes = 1460;
constexpr int kTsOutputTtl = 16;

}  // namespace pellium::tun

namespace pellium::tun {

// RTSP server.
constexpr int kRtspPacketBytes = 1472;        // RTP packets over UDP and interleaved alike
constexpr int kRtspSendBuffer = 4147200;      // socket send buffer of a playing TCP session
constexpr int kRtspReaderStartMs = 500;       // a recording starts this long after PLAY
constexpr int kRtspReaderMaxWaitMs = 4000;    // longest pacing wait between two frames
constexpr int kRtspReadPerTurn = 65536;       // request bytes read for one session per turn
constexpr size_t kRtspFrameQueueBytes = 1u << 20;  // media queued for a slow TCP viewer
// Audio of a live TCP viewer whose stream has video waits for the next video frame and
// leaves with it, at most this many packet runs or this much media time.
constexpr size_t kRtspHeldAudioRuns = 8;
constexpr uint32_t kRtspHeldAudioMs = 100;
// A connection that plays nothing and asks nothing this long is closed, and so is one whose
// request stays unfinished this long: neither holds one of the server's sessions for ever.
constexpr int kRtspIdleS = 60;
constexpr int kRtspRequestStallMs = 10000;
// Wrong credentials: the first failures of a connection are answered at once, each later
// one only after a wait that doubles from the first figure up to the second, and the
// connection is closed after the last figure of failures.
constexpr int kRtspFreeAuthFailures = 3;
constexpr int kRtspAuthDelayMs = 1000;
constexpr int kRtspAuthDelayMaxMs = 8000;
constexpr int kRtspMaxAuthFailures = 8;

}  // namespace pellium::tun

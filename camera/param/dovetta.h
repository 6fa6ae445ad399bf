// Dovetta: the camera parameter library. Reads and changes a camera's configuration, queries
// its state and sends it system commands, one message channel per call.
//
// Every call takes a section, state or command name and a record of fixed layout supplied by
// the caller. The records below are the layouts the camera's JSON is converted from and to:
// little-endian, packed, one element after the other for the per-channel sections.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DOVETTA_API __attribute__((visibility("default")))

/* ---- results ---- */
// 0 is success; anything else the camera answers in its reply header, or the message
// channel returns, is passed through unchanged. The library's own codes:
#define RMCONFC_FAIL (-1)                      // FontSize/TTFFontSize reply without its lists,
                                               // or no channel (no address, no memory)
#define RMCONFC_ERR_UNREACHABLE (-10)          // the camera could not be reached
#define RMCONFC_ERR_BODY ((int)0x90000002u)    // a command body could not be written
#define RMCONFC_ERR_NOREPLY ((int)0x90000003u) // success without a reply text
#define RMCONFC_ERR_SIZE ((int)0x90000004u)    // record missing, too small or of the wrong size;
                                               // a text that is not UTF-8; a reply array
                                               // with more elements than the record holds
#define RMCONFC_ERR_NAME ((int)0x90000006u)    // unknown section or command
#define RMCONFC_ERR_REPLY ((int)0x90000007u)   // a reply that is not JSON or has no "stValue"

// The default time-out of every request, until libkqavparam_set_timeout changes it.
#define RMCONFC_DEFAULT_TIMEOUT_MS 5000

/* ---- exports, in their ordinal order ---- */

// 1, 2: the socket library's start and end. Sockets need no start on this platform; both
// return 0, may be called any number of times from any thread, and never affect calls
// running elsewhere.
DOVETTA_API int libkqavparam_init(void);
DOVETTA_API int libkqavparam_cleanup(void);
// 3: the time-out (connect, send and reply, in ms) of every later call. Returns 0.
DOVETTA_API int libkqavparam_set_timeout(int timeout_ms);
// 4, 5: GetEnv and SetEnv of a section (names below; a leading part of a name picks the
// first section that begins with it). `size` is the record's size in bytes.
DOVETTA_API int librmconfc_env_get(const char* addr, unsigned short port, const char* user, const char* password,
                                   const char* devid, const char* section, int size, void* record);
DOVETTA_API int librmconfc_env_set(const char* addr, unsigned short port, const char* user, const char* password,
                                   const char* devid, const char* section, int size, const void* record);
// 6: QueryState. An unknown state name returns 0 and sends nothing. QueryWifiNode returns
// the number of nodes the camera reported (the record holds size / 448 of them).
DOVETTA_API int librmconfc_state_query(const char* addr, unsigned short port, const char* user,
                                       const char* password, const char* devid, const char* state, int size,
                                       void* record);
// 7: SysCtrl. A command with a record needs exactly its record's size; the others ignore
// the record.
DOVETTA_API int librmconfc_syscontrol(const char* addr, unsigned short port, const char* user,
                                      const char* password, const char* devid, const char* command, int size,
                                      const void* record);

/* ---- records ----
   Sections (GetEnv/SetEnv): SysAttr, SysTime, SysUser, Audio, VideoOut, VideoOsd*,
   VideoEncode*, VideoParam*, NetWork, StreamPublish*, StreamRTPMulticast*, FontSize,
   TTFFontSize, PTZAttr (* one element per camera channel).
   States (QueryState): GetDevAttr, QuerySysTime, QueryWifiNode (one per node), QueryVersion.
   Commands (SysCtrl): Default, Reboot, PtzCtrl, SyncNtp, SetTime, TriggleOnePushWb,
   WifiConnect.
   Fields named like JSON keys travel under that key; counts give the length of the list
   that follows them and are set to the number of entries stored, never beyond the room. */
#pragma pack(push, 1)

typedef struct rmconfc_SysAttr {
  char szDevName[64];
  char szDeviceID[32];  // filled without a terminating zero when the id has 32 characters
  int32_t emVideoStandard;
  int32_t nLanguage;
} rmconfc_SysAttr;

typedef struct rmconfc_SysTime {
  int32_t nDateFormat;
  int32_t nDateSprtr;
  int32_t nZone;
  int32_t nHourType;
  struct {
    int32_t bEnable;
    int32_t nHostPort;
    int32_t nUpdateInterval;
    char szHostUrl[64];  // at most 62 bytes of text are read
  } stNtp;
} rmconfc_SysTime;

typedef struct rmconfc_User {
  int32_t nUserType;
  char szUserName[64];
  char szPassword[64];
} rmconfc_User;

typedef struct rmconfc_SysUser {
  uint8_t reserved[4];
  int32_t nUserCount;  // at most 3
  rmconfc_User stUsers[3];
} rmconfc_SysUser;

typedef struct rmconfc_Audio {
  int32_t nAudioCodecCount;  // read only, with the two lists
  uint8_t byAudioCodecList[4];
  int32_t nAudioSmstMask[3];
  int32_t bEnable;
  int32_t nInpVolume;
  int32_t nAEncType;
  int32_t nSampleRate;
  int32_t nSampleBits;
  int32_t nBitRate;
  int32_t nChannel;
} rmconfc_Audio;

typedef struct rmconfc_VideoOut {
  int32_t nNetMode;  // read only
  int32_t nFormatCount;
  uint8_t byFormatList[16];
  int32_t emVoutFormat;  // the only field written
} rmconfc_VideoOut;

typedef struct rmconfc_FontSize {
  int32_t nFontCount;  // the number of names; also how many sizes are written (at most 3)
  char szFontList[8][32];
  int32_t nFontSize[3];
} rmconfc_FontSize;

typedef struct rmconfc_TTFFontSize {
  int32_t bAutoSize;
  int32_t nSizeCount;
  int32_t nFontSize[3];
} rmconfc_TTFFontSize;

typedef struct rmconfc_PTZAttr {
  uint8_t byAddress;
  uint8_t reserved[3];
  struct {
    int32_t emDataBit;
    int32_t emStopBit;
    int32_t emParity;
    int32_t emBaudRate;
  } stComAttr;
} rmconfc_PTZAttr;

/* OSD block of VideoOsd. */
typedef struct rmconfc_Color {
  uint8_t byRed, byGreen, byBlue, byAlpha;
} rmconfc_Color;

typedef struct rmconfc_OsdBlock {
  int32_t nIndex;  // written only
  int32_t bEnable;
  int32_t nXPos;
  int32_t nYPos;
  rmconfc_Color stFtColor;
  rmconfc_Color stBkColor;
  char szText[256];  // at most 255 bytes are read
} rmconfc_OsdBlock;

typedef struct rmconfc_VideoOsd {
  int32_t nChannel;  // read; written as the element's index
  rmconfc_OsdBlock stTime;
  rmconfc_OsdBlock stTitle;
  rmconfc_OsdBlock reserved[4];  // neither read nor written
} rmconfc_VideoOsd;

/* Encode block of VideoEncode. Values outside their range read as 0. */
typedef struct rmconfc_EncodeBlock {
  int32_t dwVideoCodecMask;  // read only, up to byImageSizeList
  int32_t dwMaxBitRate;
  int32_t nMaxFrameRate;
  int32_t nImageSizeCount;
  uint8_t byImageSizeList[12];
  int32_t emVideoCodec;   // 0 ... 7
  int32_t emImageSize;    // 0 ... 34
  int32_t emBitRateCtrl;  // 0, 1
  uint8_t byImageQuality; // 0 ... 5
  uint8_t reserved0[3];
  int32_t nBitRate;   // 32 ... 20480
  int32_t nFrameRate; // 1 ... 60
  int32_t nIFrameInterval;
  uint8_t byIFrameMinQP;
  char szStreamName[2048];  // filled without a terminating zero by a name of 2048 bytes
  uint8_t byProfile;
  uint8_t reserved1[2];
} rmconfc_EncodeBlock;

typedef struct rmconfc_VideoEncode {
  uint8_t bHasMaster, bHasSlave, bHasMobile;  // set when read; a block is written only when set
  uint8_t reserved;
  int32_t nChannel;  // read; written as the element's index
  rmconfc_EncodeBlock stMaster;
  rmconfc_EncodeBlock stSlave;
  rmconfc_EncodeBlock stMobile;
} rmconfc_VideoEncode;

/* VideoParam: every value a byte; lists and their counts are read only. */
typedef struct rmconfc_NamedValue {
  char szName[32];  // filled without a terminating zero by a name of 32 bytes
  int32_t nValue;   // the low 8 bits of the camera's value
} rmconfc_NamedValue;

typedef struct rmconfc_VideoParam {
  struct {
    uint8_t emAFMode, emAFZone, nSensitivity;
  } stAF;
  uint8_t reserved0;
  struct {
    uint8_t bright, expcomp_mode, expcomp, backlight, antiflicker, gainLimit, drc, aemode;
    struct {
      int32_t nExpModeCount;
      uint8_t byExpModeList[8];
      uint8_t emExpMode;
      uint8_t reserved[3];
    } stExpMode;
    struct {
      int32_t nIrisCount;
      rmconfc_NamedValue stIrisList[16];
      int32_t nIris;  // the low 8 bits are read
    } stIris;
    struct {
      int32_t nShutterCount;
      rmconfc_NamedValue stShutterList[17];
      int32_t nShutter;  // the low 8 bits are read
    } stShutter;
  } stExp;
  struct {
    struct {
      int32_t nWbModeCount;
      uint8_t byWbModeList[20];
      uint8_t emWbMode;
      uint8_t reserved[3];
    } stWbMode;
    uint8_t rg, bg, rgaintuning, bgaintuning, saturation, hue;
    uint8_t reserved0;
    uint8_t awbsens, nStyleInx, colortemp;
    uint8_t reserved1[2];
  } stColor;
  struct {
    uint8_t luminance, contrast, sharpness, nBWMode, gamma, nFlipH, nFlipV;
    uint8_t reserved0;
    uint8_t ldc, dci;
    uint8_t reserved1;
  } stImg;
  struct {
    uint8_t noise2D, noise3D, dhotpixel;
  } stNR;
  uint8_t reserved1[2];
} rmconfc_VideoParam;

/* NetWork. Addresses a camera reports are kept only when they parse as IPv4 addresses
   (and, for the own and mask addresses, are not 0.0.0.0); 255.255.255.255 is never kept. */
typedef struct rmconfc_NetWork {
  uint8_t bHasNetPort, bHasEth, bHasWlan, bHasDns;  // set when read; written only when set
  struct {
    uint16_t wPortWeb, wPortRtsp, wPortRtmp, wPortSoap, wPortOnvif, wPortData, wPortVisca;
  } stNetPort;
  struct {
    uint8_t byValid;  // read back with the value 4 always set
    uint8_t bDefault;
    char szIPAddr[32];
    char szSubMask[32];
    char szGateway[32];
    char szMacAddr[32];
  } stEth;  // the first entry of the camera's list
  struct {
    uint8_t byValid;
    char szIPAddr[32];
    char szSubMask[32];
    char szGateway[32];
    char szMacAddr[32];  // written only
    char szSSID[64];
    char szPsw[64];
    uint8_t bEncryption;
  } stWlan;
  struct {
    char szDns1[32];
    char szDns2[32];
  } stDns;
} rmconfc_NetWork;

/* StreamPublish. */
typedef struct rmconfc_PublishBlock {
  int32_t nAbProtolMask;  // written only
  int32_t bEnable;
  int32_t nProtolType;
  uint16_t wHostPort;
  char szHostUrl[2048];
  char szStreamName[2048];
  char szUserName[64];
  char szPassword[64];
  uint8_t reserved[2];
} rmconfc_PublishBlock;

typedef struct rmconfc_StreamPublish {
  uint8_t bHasMaster, bHasSlave, bHasMobile;
  uint8_t reserved;
  int32_t nChannel;  // read; written as the element's index
  rmconfc_PublishBlock stMaster;
  rmconfc_PublishBlock stSlave;
  rmconfc_PublishBlock stMobile;
} rmconfc_StreamPublish;

/* StreamRTPMulticast: no channel field; written with the element's index. */
typedef struct rmconfc_MulticastBlock {
  int32_t bEnable;
  int32_t nProtolType;
  uint16_t wMultiCastPort;
  char szMultiCastUrl[32];
  uint8_t reserved[2];
} rmconfc_MulticastBlock;

typedef struct rmconfc_StreamRTPMulticast {
  uint8_t bHasMaster, bHasSlave, bHasMobile;
  uint8_t reserved[5];
  rmconfc_MulticastBlock stMaster;
  rmconfc_MulticastBlock stSlave;
  rmconfc_MulticastBlock stMobile;
} rmconfc_StreamRTPMulticast;

/* States. Texts of GetDevAttr and QueryWifiNode fill their fields without a terminating
   zero when they are as long as the field. */
typedef struct rmconfc_GetDevAttr {
  struct {
    int32_t dwKernelVersion;
    int32_t dwKernelBuildDate;
    int32_t dwWebVersion;
    int32_t dwWebDate;
  } stVersion;
  char szProductName[64];
  char szDevName[64];
  char szDeviceID[32];
  char szDevSerialNo[32];
  int32_t nDevType;
  uint16_t wDataPort;
  uint16_t wSoapPort;
  uint16_t wRtspPort;
  uint16_t wRtmpPort;
} rmconfc_GetDevAttr;

typedef struct rmconfc_DateTime {
  int32_t dwYear;
  uint8_t byMonth, byDay, byHour, byMinute, bySecond;
  uint8_t reserved[3];
} rmconfc_DateTime;

typedef struct rmconfc_QuerySysTime {
  int32_t nZone;
  int32_t bTimeType;
  rmconfc_DateTime stDateTime;
} rmconfc_QuerySysTime;

typedef struct rmconfc_QueryWifiNode {
  char address[128];
  char protocol[100];
  char essid[128];
  char mode[64];
  uint8_t reserved0[4];
  double frequency;  // read from a JSON real only
  int32_t quality;
  uint8_t encryption_state;
  uint8_t reserved1[3];
  double bitrate;  // read from a JSON real only
} rmconfc_QueryWifiNode;

typedef struct rmconfc_QueryVersion {
  uint8_t bHasCam, bHasAF, bHasArm;  // set when the part's version is in the reply
  uint8_t reserved;
  int32_t dwCamVersion;
  int32_t dwCamDate;  // read only with its version, as the two dates below
  int32_t dwAFVersion;
  int32_t dwAFDate;
  int32_t dwArmVersion;
  int32_t dwArmDate;
} rmconfc_QueryVersion;

/* Commands. */
typedef rmconfc_QuerySysTime rmconfc_SetTime;

typedef struct rmconfc_WifiConnect {
  uint8_t byValid;
  char szIPAddr[32];
  char szSubMask[32];
  char szGateway[32];
  uint8_t reserved[32];  // neither read nor written
  char szSSID[64];
  char szPsw[64];
  uint8_t bEncryption;
} rmconfc_WifiConnect;

#pragma pack(pop)

/* PtzCtrl carries the address of its command text, so its layout follows the platform's
   pointer size: 12 bytes where pointers have 4 bytes (the command text at offset 4), 24
   bytes on 64-bit systems, which this header describes (the text at offset 8, the value at
   offset 16). The record must be exactly sizeof(rmconfc_PtzCtrl) bytes: the library checks
   the size a caller passes against the size of this very struct, so a caller built from
   this header always passes the check, and one that packs the 32-bit layout is refused. */
typedef struct rmconfc_PtzCtrl {
  int32_t nChanel;         // sent under this spelling
  const char* szPtzCmd;    // zero-terminated; a null text is refused
  uint8_t byValue;
} rmconfc_PtzCtrl;

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(rmconfc_SysAttr) == 104 && sizeof(rmconfc_SysTime) == 92 && sizeof(rmconfc_SysUser) == 404 &&
                  sizeof(rmconfc_Audio) == 48 && sizeof(rmconfc_VideoOut) == 28 && sizeof(rmconfc_FontSize) == 272 &&
                  sizeof(rmconfc_TTFFontSize) == 20 && sizeof(rmconfc_PTZAttr) == 20,
              "system section records");
static_assert(sizeof(rmconfc_VideoOsd) == 1684 && sizeof(rmconfc_VideoEncode) == 6332 &&
                  sizeof(rmconfc_VideoParam) == 1288 && sizeof(rmconfc_NetWork) == 470 &&
                  sizeof(rmconfc_StreamPublish) == 12728 && sizeof(rmconfc_StreamRTPMulticast) == 140,
              "video, stream and network section records");
static_assert(sizeof(rmconfc_GetDevAttr) == 220 && sizeof(rmconfc_QuerySysTime) == 20 &&
                  sizeof(rmconfc_QueryWifiNode) == 448 && sizeof(rmconfc_QueryVersion) == 28 &&
                  sizeof(rmconfc_WifiConnect) == 258,
              "state and command records");
#endif

// Per-user registration of in-process servers and activation through it.
#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "testing/support/TempDir.h"

namespace {

const CLSID kServerClsid = {0x2D0C81E4, 0x57A3, 0x4F10, {0x9C, 0x4E, 0x11, 0x62, 0xAB, 0x3D, 0x70, 0x05}};
const CLSID kOtherClsid = {0x7E21A0B3, 0x1C44, 0x4B0D, {0x8F, 0x02, 0x6A, 0x55, 0x19, 0xC2, 0x3E, 0x90}};

class Registration : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }

  testing_support::TempDir home_;
  testing_support::ScopedEnv env_{"XDG_CONFIG_HOME", home_.path()};
};

template <class F>
F Export(void* lib, const char* name) {
  return reinterpret_cast<F>(::dlsym(lib, name));
}

TEST_F(Registration, ServerRegistersItselfAndIsCreatedByProgIdUntilUnregistered) {
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(L"Sentrella.ComTestServer", &clsid), CO_E_CLASSSTRING);

  void* lib = ::dlopen(COM_TEST_SERVER, RTLD_NOW);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  auto reg = Export<HRESULT (*)()>(lib, "DllRegisterServer");
  auto unreg = Export<HRESULT (*)()>(lib, "DllUnregisterServer");
  auto live = Export<int (*)()>(lib, "LiveObjects");
  ASSERT_TRUE(reg && unreg && live);

  ASSERT_EQ(reg(), S_OK);
  const std::string file = testing_support::ReadFile(com::ServerRegistrationFile());
  EXPECT_NE(file.find("{2D0C81E4-57A3-4F10-9C4E-1162AB3D7005}\tSentrella.ComTestServer\t" COM_TEST_SERVER
                      "\tApartment"),
            std::string::npos)
      << file;

  ASSERT_EQ(CLSIDFromProgID(L"sentrella.comtestserver", &clsid), S_OK);  // ProgIDs ignore case
  EXPECT_EQ(clsid, kServerClsid);
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
  EXPECT_EQ(live(), 1);
  object->Release();
  EXPECT_EQ(live(), 0);

  EXPECT_EQ(unreg(), S_OK);
  EXPECT_EQ(unreg(), S_FALSE);
  EXPECT_EQ(CLSIDFromProgID(L"Sentrella.ComTestServer", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CoCreateInstance(kServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
  ::dlclose(lib);
}

TEST_F(Registration, RecordsReplaceByClassAndProgIdAndRefuseWhatCannotBeStored) {
  com::ServerRegistration a;
  a.clsid = kServerClsid;
  a.progId = L"Sentrella.A";
  a.library = L"/opt/a/liba.so";
  ASSERT_EQ(com::RegisterServer(a), S_OK);

  com::ServerRegistration b = a;  // same class, new ProgID and library
  b.progId = L"Sentrella.B";
  b.library = L"/opt/b/libb.so";
  b.typeLib = kOtherClsid;
  b.typeLibVersion = L"1.0";
  ASSERT_EQ(com::RegisterServer(b), S_OK);

  com::ServerRegistration c;  // another class taking over the ProgID of b
  c.clsid = kOtherClsid;
  c.progId = L"SENTRELLA.b";
  c.library = L"/opt/c/libc.so";
  ASSERT_EQ(com::RegisterServer(c), S_OK);
  std::vector<com::ServerRegistration> all = com::RegisteredServers();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].clsid, kOtherClsid);
  EXPECT_EQ(all[0].library, L"/opt/c/libc.so");

  ASSERT_EQ(com::RegisterServer(b), S_OK);
  all = com::RegisteredServers();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].typeLib, kOtherClsid);
  EXPECT_EQ(all[0].typeLibVersion, L"1.0");

  struct Bad {
    const char* what;
    std::wstring progId, library;
  } bad[] = {
      {"no ProgID", L"", L"/opt/x.so"},
      {"relative library", L"X.Y", L"libx.so"},
      {"tab in ProgID", L"X\tY", L"/opt/x.so"},
      {"line break in path", L"X.Y", L"/opt/x\n.so"},
  };
  for (const Bad& x : bad) {
    com::ServerRegistration r;
    r.clsid = kServerClsid;
    r.progId = x.progId;
    r.library = x.library;
    EXPECT_EQ(com::RegisterServer(r), SELFREG_E_CLASS) << x.what;
  }
  EXPECT_EQ(com::RegisteredServers().size(), 1u);

  // Lines a person or another version left behind are skipped, the rest still reads.
  const std::string path = com::ServerRegistrationFile();
  testing_support::WriteFile(path, testing_support::ReadFile(path) + "garbage\n{not-a-guid}\tX\t/x\n\n# note\n");
  EXPECT_EQ(com::RegisteredServers().size(), 1u);
  EXPECT_EQ(com::UnregisterServer(kServerClsid), S_OK);
  EXPECT_TRUE(com::RegisteredServers().empty());
}

TEST_F(Registration, LibrariesThatCannotServeGiveDistinctErrors) {
  struct Case {
    const char* what;
    std::wstring library;
    HRESULT expected;
  } cases[] = {
      {"missing file", L"/nonexistent/libnothing.so", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"no DllGetClassObject", L"" COM_RUNTIME, CO_E_ERRORINDLL},
  };
  for (const Case& c : cases) {
    com::ServerRegistration r;
    r.clsid = kOtherClsid;
    r.progId = L"Sentrella.Broken";
    r.library = c.library;
    ASSERT_EQ(com::RegisterServer(r), S_OK);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"Sentrella.Broken", &clsid), S_OK) << c.what;
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              c.expected)
        << c.what;
    EXPECT_EQ(object, nullptr);
  }
}

int RunRegsvr(const std::string& args) {
  const int status = std::system((std::string(COM_REGSVR) + " " + args + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Registration, RegistrationToolCallsTheLibrariesEntryPoints) {
  EXPECT_EQ(RunRegsvr(COM_TEST_SERVER), 0);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(L"Sentrella.ComTestServer", &clsid), S_OK);
  EXPECT_EQ(RunRegsvr("/u " COM_TEST_SERVER), 0);
  EXPECT_EQ(CLSIDFromProgID(L"Sentrella.ComTestServer", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(RunRegsvr(""), 1);
  EXPECT_EQ(RunRegsvr("/nonexistent/lib.so"), 2);
  EXPECT_EQ(RunRegsvr(COM_RUNTIME), 2);  // no DllRegisterServer
}

}  // namespace

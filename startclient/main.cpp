#include "startclient/Portavo.h"

int main(int argc, char** argv) {
  CPortavoApp app;
  return app.InitInstance(argc, argv);
}

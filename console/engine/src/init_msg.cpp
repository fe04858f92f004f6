#include "console/init_msg.h"

DWORD InitMsgThreadProc(void* params) {
  auto* init = static_cast<INITMSGPARAMS*>(params);
  init->ui->ShowInitMessage();
  UINT textId = IDS_INITIALIZING_BLANK;
  // Waiting on the stop event in place of a plain sleep lets the window close as soon as asked.
  while (WaitForSingleObject(init->stopEvent, 0) != WAIT_OBJECT_0) {
    textId = textId == IDS_INITIALIZING ? IDS_INITIALIZING_BLANK : IDS_INITIALIZING;
    init->ui->SetInitMessageText(textId);
    // The stop event resets itself: the wait that takes it must end the loop.
    if (WaitForSingleObject(init->stopEvent, INIT_MSG_BLINK_MS) == WAIT_OBJECT_0) break;
  }
  init->ui->CloseInitMessage();
  SetEvent(init->doneEvent);
  return 0;
}

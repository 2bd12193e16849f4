/*
 * Gives the tile stores' HTTP clients common limits and one event callback; sockets, request type
 * and progress vary by caller.
 */
#include "ZVTempStore.h"

#include "CZVDEDataEngine.h"

void ZVInitStoreClient(CHttpClient& http, int sockets, EN_HTTP_REQ_TYPE type, int progress)
{
    http.Init(sockets, 20480, 0);
    http.SetKeepAlive(1);
    http.SetRequestType(type);
    http.SetTimeOut(10000);
    http.SetMaxReadFaildCnt(6);
    http.SetUseGzip(0);
    http.SetNeedReceicedMSG(progress);
    http.SetEventCallBack(CZVDEDataEngine::MsgProc);
}

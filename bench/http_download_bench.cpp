// Download of one large file (64 MB unless ME_BENCH_MB says otherwise) from nginx on loopback, by the
// engine's HTTP client over one connection and over four (ranged, the owners' block size of 20480
// bytes), against libcurl in the same process (one connection; four ranges in parallel). Every
// result is checked against the file by MD5. Prints both throughputs and the ratio engine / curl.
//
// The engine runs as it does in the application: its socket thread, 21504-byte receives and
// notifications, and a ranged download's 20480-byte blocks, so the figure is what a user waits for.
#include <curl/curl.h>
#include <nettle/md5.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CDNSCache.h"
#include "CHttpClient.h"
#include "CVMainGlobalMan.h"
#include "CVSocketMan.h"

// Handed to posix_spawn further down, so that nginx starts with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Takes the digest as 32 lower-case hex digits, the form in which all results are compared. Each
// snprintf writes two digits and a terminator, which the next round overwrites, so 33 bytes hold
// the whole text.
std::string Md5(const unsigned char* p, size_t n) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, n, p);
  uint8_t d[MD5_DIGEST_SIZE];
  md5_digest(&ctx, MD5_DIGEST_SIZE, d);
  char hex[33];
  for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return hex;
}

// Binding with port 0 lets the kernel choose an unused port, and getsockname then reads which one
// it was. The socket is closed before returning so that nginx can bind the same number.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, (sockaddr*)&a, sizeof(a));
  socklen_t len = sizeof(a);
  getsockname(s, (sockaddr*)&a, &len);
  close(s);
  return ntohs(a.sin_port);
}

// Polls with a fresh socket per attempt until a connection is accepted. With 200 tries and a 50 ms
// pause after each failure, it gives up after about 10 seconds.
bool Listening(int port) {
  for (int i = 0; i < 200; ++i) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    bool ok = connect(s, (sockaddr*)&a, sizeof(a)) == 0;
    close(s);
    if (ok) return true;
    usleep(50000);
  }
  return false;
}

// --- the engine ---------------------------------------------------------------------------------

std::mutex g_lock;
std::condition_variable g_cv;
// Codes noticed since the current download began. The notice callback appends and the waiting
// thread scans, both under g_lock. Keeping the codes, rather than only signalling, means a notice
// that arrives before the wait starts is not lost.
std::vector<unsigned> g_codes;

int32_t OnNotice(EMSGTYPE, unsigned int message, unsigned int, uint32_t) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_codes.push_back(message);
  }
  g_cv.notify_all();
  return 0;
}

// Starts the request, sleeps until a final notice arrives, then reads the body and hashes it. The
// clock stops before the body is copied out and hashed, so neither counts as download time.
bool EngineDownload(const std::string& url, int connections, std::string& md5, double& seconds) {
  CHttpClient client;
  client.SetEventCallBack(&OnNotice);
  client.SetRequestType(E_HTTP_REQ_OFFLINE);
  client.Init(connections, 20480, 0);
  {
    // Without this, the completion code of the previous download would end the next wait at once.
    std::lock_guard<std::mutex> g(g_lock);
    g_codes.clear();
  }
  CVString u(url.c_str());
  uint32_t id = 1;
  auto t0 = Clock::now();
  if (!client.RequestGet(u, id, 0)) return false;
  unsigned last = 0;
  {
    std::unique_lock<std::mutex> g(g_lock);
    // Several notices may have come in by the time this thread wakes, so the whole list is
    // scanned. Codes outside this set, such as progress, leave it waiting.
    g_cv.wait(g, [&] {
      for (unsigned c : g_codes)
        if (c == HTTP_NOTIFY_COMPLETE || c == HTTP_NOTIFY_NET_FAIL || c == HTTP_NOTIFY_SERVER_ERROR ||
            c == HTTP_NOTIFY_NO_MEMORY || c == HTTP_NOTIFY_NO_RANGE || c == HTTP_NOTIFY_RECV_ERROR) {
          last = c;
          return true;
        }
      return false;
    });
  }
  seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (last != HTTP_NOTIFY_COMPLETE) return false;
  int n = client.GetValidDataSize();
  std::vector<unsigned char> data((size_t)n);
  client.ReadData(data.data(), n);
  md5 = Md5(data.data(), data.size());
  client.UnInit();
  return true;
}

// --- libcurl ------------------------------------------------------------------------------------

struct Sink {
  unsigned char* base;
  // Absolute offsets into the shared buffer: at is the next byte to write, end is one past the
  // slice.
  size_t at, end;
};

// Returning less than was offered makes libcurl abort the transfer. A server that ignored the
// range and sent the whole file would therefore be stopped before it wrote into a neighbour's
// slice.
size_t Write(char* p, size_t size, size_t n, void* user) {
  Sink* s = (Sink*)user;
  size_t k = size * n;
  if (s->at + k > s->end) return 0;
  memcpy(s->base + s->at, p, k);
  s->at += k;
  return k;
}

bool CurlDownload(const std::string& url, size_t total, int connections, std::string& md5, double& seconds) {
  std::vector<unsigned char> data(total);
  // Sized once and never grown, because libcurl holds the address of each element during the
  // transfers.
  std::vector<Sink> sinks((size_t)connections);
  std::vector<CURL*> easy((size_t)connections);
  CURLM* multi = curl_multi_init();
  // Rounded up so that the slices cover the whole file and the last one takes what remains: 10
  // bytes over four connections give 3, 3, 3 and 1.
  size_t part = (total + (size_t)connections - 1) / (size_t)connections;
  auto t0 = Clock::now();
  for (int i = 0; i < connections; ++i) {
    size_t from = (size_t)i * part, to = std::min(total, from + part);
    sinks[i] = {data.data(), from, to};
    easy[i] = curl_easy_init();
    curl_easy_setopt(easy[i], CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy[i], CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(easy[i], CURLOPT_WRITEDATA, &sinks[i]);
    if (connections > 1) {
      // An HTTP range includes its last byte while the slice's end is exclusive, hence the minus
      // one: the slice from 0 to 3 is asked for as 0-2. libcurl copies the string, so it may go
      // out of scope here.
      std::string range = std::to_string(from) + "-" + std::to_string(to - 1);
      curl_easy_setopt(easy[i], CURLOPT_RANGE, range.c_str());
    }
    curl_multi_add_handle(multi, easy[i]);
  }
  int running = 1;
  while (running) {
    curl_multi_perform(multi, &running);
    // Sleeps until a socket is ready, for at most a second, instead of spinning.
    if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  bool ok = true;
  for (int i = 0; i < connections; ++i) {
    // Checks only that every slice was filled to its end; whether the bytes are right is left to
    // the caller's MD5 comparison.
    ok = ok && sinks[i].at == sinks[i].end;
    curl_multi_remove_handle(multi, easy[i]);
    curl_easy_cleanup(easy[i]);
  }
  curl_multi_cleanup(multi);
  md5 = Md5(data.data(), data.size());
  return ok;
}

}  // namespace

int main() {
  // A write to a connection the other side has closed would otherwise end the process.
  signal(SIGPIPE, SIG_IGN);
  const char* mbText = getenv("ME_BENCH_MB");
  size_t total = (size_t)(mbText ? atoi(mbText) : 64) * 1024 * 1024;
  if (total == 0) total = 1;

  char tmpl[] = "/tmp/httpbenchXXXXXX";
  std::string dir = mkdtemp(tmpl);
  mkdir((dir + "/www").c_str(), 0755);
  mkdir((dir + "/tmp").c_str(), 0755);
  std::vector<unsigned char> file(total);
  // A fixed seed gives the same file on every run. The byte comes from bits 16 to 23 because the
  // low bits of such a generator repeat quickly. The first step gives x = 3554416254, so the first
  // byte is 220.
  uint32_t x = 12345;
  for (size_t i = 0; i < total; ++i) {
    x = x * 1103515245u + 12345u;
    file[i] = (unsigned char)(x >> 16);
  }
  std::string want = Md5(file.data(), file.size());
  {
    // The inner scope closes the stream, so the file is complete on disk before nginx can serve
    // it.
    std::ofstream out(dir + "/www/big.bin", std::ios::binary);
    out.write((const char*)file.data(), (std::streamsize)file.size());
  }
  file.clear();
  file.shrink_to_fit();

  int port = FreePort();
  std::string t = dir + "/tmp";
  // With no daemon and no master process, the spawned pid is the server itself, which the kill at
  // the end relies on. The temporary stream closes at the end of the statement, before nginx reads
  // the file.
  std::ofstream(dir + "/nginx.conf")
      << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir << "/nginx.pid;\nerror_log " << dir
      << "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n  keepalive_requests 1000000;\n"
      << "  keepalive_disable none;\n  client_body_temp_path " << t << "; proxy_temp_path " << t
      << "; fastcgi_temp_path " << t << "; uwsgi_temp_path " << t << "; scgi_temp_path " << t << ";\n"
      << "  server { listen 127.0.0.1:" << port << "; root " << dir << "/www; }\n}\n";
  std::string conf = dir + "/nginx.conf";
  const char* args[] = {"/usr/sbin/nginx", "-p", dir.c_str(), "-c", conf.c_str(), nullptr};
  pid_t nginx = -1;
  if (posix_spawn(&nginx, args[0], nullptr, nullptr, (char* const*)args, environ) != 0 || !Listening(port)) {
    fprintf(stderr, "nginx did not start\n");
    return 1;
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big.bin";

  InitGlobalData();
  CDNSCache cache;
  CVSocketMan man;
  // The global manager is given pointers to locals of main, so they are set back to null before
  // these objects go away.
  GetGlobalMan()->m_pDNSCache = &cache;
  GetGlobalMan()->m_pSocketMan = &man;
  man.SetSocketMax(48);
  man.InitSocketMan();
  curl_global_init(CURL_GLOBAL_DEFAULT);

  int status = 0;
  printf("file: %zu bytes from nginx on loopback\n", total);
  for (int connections : {1, 4}) {
    std::string engineMd5, curlMd5;
    double engineS = 0, curlS = 0;
    bool e = EngineDownload(url, connections, engineMd5, engineS);
    bool c = CurlDownload(url, total, connections, curlMd5, curlS);
    // A failure is remembered in status, but the other connection count is still measured.
    if (!e || !c || engineMd5 != want || curlMd5 != want) {
      printf("%d connection(s): FAILED (engine %s, curl %s)\n", connections, e ? engineMd5.c_str() : "error",
             c ? curlMd5.c_str() : "error");
      status = 1;
      continue;
    }
    double mb = (double)total / (1024.0 * 1024.0);
    // Both sides moved the same bytes, so the throughput ratio is the inverse ratio of times: 0.4
    // s for libcurl against 0.5 s for the engine gives 0.8.
    printf("%d connection(s): engine %.2f MB/s (%.1f s), libcurl %.2f MB/s (%.2f s), ratio engine/libcurl %.6f\n",
           connections, mb / engineS, engineS, mb / curlS, curlS, curlS / engineS);
    fflush(stdout);
  }

  curl_global_cleanup();
  man.UnInitSocketMan();
  man.StopThreadForTest();
  GetGlobalMan()->m_pSocketMan = nullptr;
  GetGlobalMan()->m_pDNSCache = nullptr;
  kill(nginx, SIGTERM);
  // Waits for nginx to exit before its directory, which holds its log and pid file, is removed.
  waitpid(nginx, nullptr, 0);
  std::string rm = "rm -rf '" + dir + "'";
  if (system(rm.c_str()) != 0) status = 1;
  return status;
}

/* escritor-windows: writes a file the way a Windows program does, for the
 * authorizer's tests under Wine. CreateFile with a share mode, WriteFile in
 * pieces with pauses between them, an optional LockFile over the whole file
 * while writing, the handle kept open a while after the last piece, then
 * CloseHandle.
 *
 *   escritor.exe ORIGEM DESTINO [/pedacos N] [/pausa MS] [/segurar MS]
 *                [/lockfile] [/compartilhar nenhum|leitura|tudo]
 *
 * ORIGEM is copied to DESTINO (both Windows paths). On the standard output:
 * "aberto", one "pedaco I/N" per piece, and "fechado MS" with the Unix time
 * in milliseconds right after CloseHandle. Exit status 0 when all went well. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static long long unix_ms(void) {
  FILETIME ft;
  ULARGE_INTEGER t;
  GetSystemTimeAsFileTime(&ft);
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  /* 100 ns intervals since 1601-01-01 */
  return (long long)(t.QuadPart / 10000ULL) - 11644473600000LL;
}

static int fail(const char* what, const char* path) {
  fprintf(stderr, "escritor-windows: %s %s: erro %lu\n", what, path, (unsigned long)GetLastError());
  return 1;
}

static char* read_all(const char* path, DWORD* size) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return NULL;
  DWORD n = GetFileSize(h, NULL);
  char* bytes = malloc(n + 1);
  DWORD got = 0;
  if (bytes == NULL || !ReadFile(h, bytes, n, &got, NULL) || got != n) {
    free(bytes);
    CloseHandle(h);
    return NULL;
  }
  CloseHandle(h);
  *size = n;
  return bytes;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr,
            "uso: escritor.exe ORIGEM DESTINO [/pedacos N] [/pausa MS] [/segurar MS] "
            "[/lockfile] [/compartilhar nenhum|leitura|tudo]\n");
    return 2;
  }
  const char* from = argv[1];
  const char* to = argv[2];
  int pieces = 1, pause_ms = 0, hold_ms = 0, lock = 0;
  DWORD share = FILE_SHARE_READ;
  for (int i = 3; i < argc; ++i) {
    const char* next = i + 1 < argc ? argv[i + 1] : "";
    if (strcmp(argv[i], "/pedacos") == 0) pieces = atoi(next), ++i;
    else if (strcmp(argv[i], "/pausa") == 0) pause_ms = atoi(next), ++i;
    else if (strcmp(argv[i], "/segurar") == 0) hold_ms = atoi(next), ++i;
    else if (strcmp(argv[i], "/lockfile") == 0) lock = 1;
    else if (strcmp(argv[i], "/compartilhar") == 0) {
      share = strcmp(next, "nenhum") == 0 ? 0
              : strcmp(next, "tudo") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                          : FILE_SHARE_READ;
      ++i;
    } else {
      fprintf(stderr, "escritor-windows: opção desconhecida: %s\n", argv[i]);
      return 2;
    }
  }
  if (pieces < 1) pieces = 1;

  DWORD size = 0;
  char* bytes = read_all(from, &size);
  if (bytes == NULL) return fail("não foi possível ler", from);

  HANDLE h = CreateFileA(to, GENERIC_WRITE, share, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return fail("não foi possível criar", to);
  printf("aberto\n");
  fflush(stdout);
  if (lock && !LockFile(h, 0, 0, size > 0 ? size : 1, 0)) return fail("LockFile falhou em", to);
  DWORD done = 0;
  for (int i = 0; i < pieces; ++i) {
    const DWORD end = (DWORD)((unsigned long long)size * (i + 1) / pieces);
    DWORD written = 0;
    if (end > done && (!WriteFile(h, bytes + done, end - done, &written, NULL) || written != end - done))
      return fail("WriteFile falhou em", to);
    done = end;
    printf("pedaco %d/%d\n", i + 1, pieces);
    fflush(stdout);
    if (i + 1 < pieces && pause_ms > 0) Sleep(pause_ms);
  }
  if (lock) UnlockFile(h, 0, 0, size > 0 ? size : 1, 0);
  if (hold_ms > 0) Sleep(hold_ms);
  CloseHandle(h);
  printf("fechado %lld\n", unix_ms());
  fflush(stdout);
  free(bytes);
  return 0;
}

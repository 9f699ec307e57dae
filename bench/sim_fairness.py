#!/usr/bin/env python3
"""The simulator under hostile load: how long a sound query waits.

Usage: sim_fairness.py BASE_URL REQUEST_FILE [SOAP_ACTION] [QUERIES]
       sim_fairness.py --crowd BASE_URL REQUEST_FILE [SOAP_ACTION] [ROUNDS] [CROWD]
       sim_fairness.py --bodies BASE_URL SIM_PID [CONNECTIONS]
       sim_fairness.py --held BASE_URL SIM_PID [POSTS]

Against a running simulator at BASE_URL (loopback), opens 32 idle connections, 32 slow
ones that send a request head one byte every half second, and 8 busy batch clients (one
process each) posting request after request on kept-alive connections. Meanwhile it
times QUERIES (default 20) sound queries, each on a fresh connection, posting the bytes
of REQUEST_FILE, and prints their median and maximum in milliseconds. Every loop is
bounded; everything it opened is closed at the end.

With --crowd: first times QUERIES_ALONE sound queries with nothing else open; then keeps
100 connections trickling a request head (one byte every half second, reopened when the
server closes them) and, ROUNDS times (default 7), opens a fresh crowd of CROWD (default
1,000) idle connections and times the first sound query that follows it, then closes the
crowd. Prints the median of the queries alone, the median and maximum of the first queries
after a crowd, and their ratio. Raises its own limit of open files for the crowd.

With --bodies: CONNECTIONS (default 300) connections each send a SOAP POST whose body is
just under 1 MiB, all but its last byte, and hold it; then the simulator's peak resident
memory (VmHWM of process SIM_PID, read from /proc) is printed, the last bytes are sent and
the answers counted by status.

With --held (the simulator run with --latency 20000): POSTS (default 400) connections each
send a whole SOAP POST with a body just under 1 MiB, whose answer the simulator holds back;
once all are sent, the simulator's peak resident memory is printed and the connections are
closed without waiting for the answers.
"""
import http.client
import multiprocessing
import os
import resource
import socket
import statistics
import sys
import threading
import time
import urllib.parse

IDLE = 32
SLOW = 32
BUSY = 8
SLOW_HEAD = b"POST /calculador/CalcPrecoPrazo.asmx HTTP/1.1\r\nHost: x\r\nX-Slow: "
MAX_BUSY_POSTS = 1_000_000  # per busy client; they stop long before, when told to
TRICKLING = 100
CROWD = 1000
QUERIES_ALONE = 20
BODY_BYTES = (1 << 20) - 1024  # just under the simulator's 1 MiB body limit
SOAP_PATH = "/calculador/CalcPrecoPrazo.asmx"


def memory_kib(pid, field):
    """A memory figure of process `pid` from /proc (VmRSS, VmHWM), in KiB."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def post_head(host, port, length):
    return ("POST %s HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: text/xml; charset=utf-8\r\n"
            "SOAPAction: \"http://tempuri.org/CalcPrecoPrazo\"\r\nContent-Length: %d\r\n\r\n"
            % (SOAP_PATH, host, port, length)).encode()


def raise_open_files(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))


def status_of(sock):
    """The status of the reply on `sock` (its first line), or 0 when none came."""
    sock.settimeout(30)
    data = b""
    try:
        while b"\r\n" not in data:
            piece = sock.recv(4096)
            if not piece:
                break
            data += piece
    except OSError:
        pass
    parts = data.split(b" ", 2)
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0


def memory_run(argv, default_count):
    """BASE_URL SIM_PID [COUNT]: host, port, pid, count and the simulator's memory before."""
    url = urllib.parse.urlsplit(argv[0])
    pid = int(argv[1])
    count = int(argv[2]) if len(argv) > 2 else default_count
    raise_open_files(count + 64)
    return url.hostname, url.port, pid, count, memory_kib(pid, "VmRSS")


def bodies_main(argv):
    host, port, pid, connections, before = memory_run(argv, 300)
    body = b"x" * BODY_BYTES
    statuses = {}
    lock = threading.Lock()
    all_held = threading.Barrier(connections + 1, timeout=120)

    def client():
        # One thread a connection, so that all bodies arrive at once, well within the
        # simulator's 10 s for a request.
        status = 0
        s = None
        try:
            s = socket.create_connection((host, port), timeout=60)
            s.sendall(post_head(host, port, BODY_BYTES) + body[:-1])
        except OSError:
            pass
        try:
            all_held.wait()
        except threading.BrokenBarrierError:
            pass
        if s is not None:
            try:
                s.sendall(body[-1:])
                status = status_of(s)
            except OSError:
                pass
            s.close()
        with lock:
            statuses[status] = statuses.get(status, 0) + 1

    start = time.monotonic()
    threads = [threading.Thread(target=client) for _ in range(connections)]
    for t in threads:
        t.start()
    try:
        all_held.wait()
    except threading.BrokenBarrierError:
        pass
    held_s = time.monotonic() - start
    for t in threads:
        t.join()
    peak = memory_kib(pid, "VmHWM")
    print("%d connections each holding a body of %d bytes (all held after %.1f s): simulator "
          "peak resident %.1f MB (%.1f MB before); answers by status %s (0: none, cut off); "
          "load average %.2f"
          % (connections, BODY_BYTES, held_s, peak / 1024, before / 1024,
             dict(sorted(statuses.items())), os.getloadavg()[0]))


def held_main(argv):
    host, port, pid, posts, before = memory_run(argv, 400)
    request = post_head(host, port, BODY_BYTES) + b"x" * BODY_BYTES
    sent = []
    start = time.monotonic()
    try:
        for _ in range(posts):
            s = socket.create_connection((host, port), timeout=60)
            s.sendall(request)
            sent.append(s)
        time.sleep(1)
        peak = memory_kib(pid, "VmHWM")
        now = memory_kib(pid, "VmRSS")
    finally:
        for s in sent:
            s.close()
    print("%d POSTs of %d bytes held back, all sent in %.1f s: simulator peak resident %.1f MB, "
          "%.1f MB while held (%.1f MB before; load average %.2f)"
          % (posts, BODY_BYTES, time.monotonic() - start, peak / 1024, now / 1024, before / 1024,
             os.getloadavg()[0]))


def post(connection, path, body, action):
    headers = {"Content-Type": "text/xml; charset=utf-8", "SOAPAction": '"%s"' % action}
    connection.request("POST", path, body=body, headers=headers)
    response = connection.getresponse()
    response.read()
    return response.status


def busy_client(host, port, path, body, action, stop, started):
    connection = http.client.HTTPConnection(host, port, timeout=30)
    for i in range(MAX_BUSY_POSTS):
        if stop.is_set():
            break
        try:
            post(connection, path, body, action)
        except (OSError, http.client.HTTPException):
            connection.close()
            connection = http.client.HTTPConnection(host, port, timeout=30)
        if i == 10:
            started.release()
    connection.close()


def sound_query_ms(host, port, path, body, action):
    """One sound query on a fresh connection: milliseconds, or None when it failed."""
    start = time.monotonic()
    connection = http.client.HTTPConnection(host, port, timeout=300)
    try:
        ok = post(connection, path, body, action) == 200
    except (OSError, http.client.HTTPException):
        ok = False
    connection.close()
    return (time.monotonic() - start) * 1000 if ok else None


def crowd_main(argv):
    url = urllib.parse.urlsplit(argv[0])
    host, port = url.hostname, url.port
    body = open(argv[1], "rb").read()
    action = argv[2] if len(argv) > 2 else "http://tempuri.org/CalcPrecoPrazo"
    rounds = int(argv[3]) if len(argv) > 3 else 7
    crowd_size = int(argv[4]) if len(argv) > 4 else CROWD
    path = SOAP_PATH
    raise_open_files(TRICKLING + crowd_size + 64)

    alone = []
    for _ in range(QUERIES_ALONE):
        alone.append(sound_query_ms(host, port, path, body, action))
        time.sleep(0.05)

    def open_trickling():
        s = socket.create_connection((host, port))
        s.sendall(SLOW_HEAD)
        return s

    trickling = [open_trickling() for _ in range(TRICKLING)]
    stop_trickle = threading.Event()

    def trickle():
        for _ in range(7200):  # at most an hour
            if stop_trickle.wait(0.5):
                return
            for i, s in enumerate(trickling):
                try:
                    s.send(b"x")
                except OSError:  # closed by the server: another one takes its place
                    s.close()
                    try:
                        trickling[i] = open_trickling()
                    except OSError:
                        pass

    trickler = threading.Thread(target=trickle)
    trickler.start()
    time.sleep(1)

    first = []
    for _ in range(rounds):
        crowd = []
        try:
            for _ in range(crowd_size):
                crowd.append(socket.create_connection((host, port), timeout=30))
            first.append(sound_query_ms(host, port, path, body, action))
        finally:
            for s in crowd:
                s.close()
        time.sleep(1)

    stop_trickle.set()
    trickler.join()
    for s in trickling:
        s.close()

    alone_ok = [t for t in alone if t is not None]
    first_ok = [t for t in first if t is not None]
    if not alone_ok or not first_ok:
        sys.exit("sound queries failed: %d of %d alone, %d of %d after a crowd"
                 % (len(alone) - len(alone_ok), len(alone), len(first) - len(first_ok),
                    len(first)))
    alone_ms = statistics.median(alone_ok)
    first_ms = statistics.median(first_ok)
    print("first sound query after a crowd of %d idle connections, %d trickling: median %.1f ms, "
          "max %.1f ms (%d crowds, %d failed); alone: median %.1f ms (%d queries, %d failed); "
          "ratio %.1f (load average %.2f)"
          % (crowd_size, TRICKLING, first_ms, max(first_ok), rounds, len(first) - len(first_ok),
             alone_ms, len(alone), len(alone) - len(alone_ok), first_ms / alone_ms,
             os.getloadavg()[0]))


def main():
    modes = {"--crowd": crowd_main, "--bodies": bodies_main, "--held": held_main}
    if len(sys.argv) > 1 and sys.argv[1] in modes:
        if len(sys.argv) < 4:
            sys.exit(__doc__)
        modes[sys.argv[1]](sys.argv[2:])
        return
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    url = urllib.parse.urlsplit(sys.argv[1])
    host, port = url.hostname, url.port
    body = open(sys.argv[2], "rb").read()
    action = sys.argv[3] if len(sys.argv) > 3 else "http://tempuri.org/CalcPrecoPrazo"
    queries = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    path = "/calculador/CalcPrecoPrazo.asmx"

    idle = [socket.create_connection((host, port)) for _ in range(IDLE)]
    slow = [socket.create_connection((host, port)) for _ in range(SLOW)]
    for s in slow:
        s.sendall(SLOW_HEAD)
    stop_trickle = threading.Event()

    def trickle():
        for _ in range(600):  # at most five minutes
            if stop_trickle.wait(0.5):
                return
            for s in slow:
                try:
                    s.send(b"x")
                except OSError:
                    pass

    trickler = threading.Thread(target=trickle)
    trickler.start()

    stop = multiprocessing.Event()
    started = multiprocessing.Semaphore(0)
    busy = [multiprocessing.Process(target=busy_client,
                                    args=(host, port, path, body, action, stop, started))
            for _ in range(BUSY)]
    for p in busy:
        p.start()
    for _ in busy:
        started.acquire(timeout=30)

    times_ms = []
    failures = 0
    for _ in range(queries):
        start = time.monotonic()
        connection = http.client.HTTPConnection(host, port, timeout=60)
        try:
            if post(connection, path, body, action) != 200:
                failures += 1
        except (OSError, http.client.HTTPException):
            failures += 1
        connection.close()
        times_ms.append((time.monotonic() - start) * 1000)
        time.sleep(0.2)

    stop.set()
    stop_trickle.set()
    for p in busy:
        p.join(30)
    trickler.join()
    for s in idle + slow:
        s.close()

    print("sound query with %d idle, %d slow and %d busy connections: median %.1f ms, "
          "max %.1f ms (%d queries, %d failed; load average %.2f)"
          % (IDLE, SLOW, BUSY, statistics.median(times_ms), max(times_ms), queries, failures,
             os.getloadavg()[0]))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The simulator under hostile load: how long a sound query waits.

Usage: sim_fairness.py BASE_URL REQUEST_FILE [SOAP_ACTION] [QUERIES]
       sim_fairness.py --crowd BASE_URL REQUEST_FILE [SOAP_ACTION] [ROUNDS]

Against a running simulator at BASE_URL (loopback), opens 32 idle connections, 32 slow
ones that send a request head one byte every half second, and 8 busy batch clients (one
process each) posting request after request on kept-alive connections. Meanwhile it
times QUERIES (default 20) sound queries, each on a fresh connection, posting the bytes
of REQUEST_FILE, and prints their median and maximum in milliseconds. Every loop is
bounded; everything it opened is closed at the end.

With --crowd: first times QUERIES_ALONE sound queries with nothing else open; then keeps
100 connections trickling a request head (one byte every half second, reopened when the
server closes them) and, ROUNDS times (default 7), opens a fresh crowd of 1,000 idle
connections and times the first sound query that follows it, then closes the crowd. Prints
the median of the queries alone, the median and maximum of the first queries after a crowd,
and their ratio. Raises its own limit of open files for the crowd.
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
    path = "/calculador/CalcPrecoPrazo.asmx"
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = TRICKLING + CROWD + 64
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))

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
            for _ in range(CROWD):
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
          % (CROWD, TRICKLING, first_ms, max(first_ok), rounds, len(first) - len(first_ok),
             alone_ms, len(alone), len(alone) - len(alone_ok), first_ms / alone_ms,
             os.getloadavg()[0]))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--crowd":
        if len(sys.argv) < 4:
            sys.exit(__doc__)
        crowd_main(sys.argv[2:])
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

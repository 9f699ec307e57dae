#!/usr/bin/env python3
"""The simulator under hostile load: how long a sound query waits.

Usage: sim_fairness.py BASE_URL REQUEST_FILE [SOAP_ACTION] [QUERIES]

Against a running simulator at BASE_URL (loopback), opens 32 idle connections, 32 slow
ones that send a request head one byte every half second, and 8 busy batch clients (one
process each) posting request after request on kept-alive connections. Meanwhile it
times QUERIES (default 20) sound queries, each on a fresh connection, posting the bytes
of REQUEST_FILE, and prints their median and maximum in milliseconds. Every loop is
bounded; everything it opened is closed at the end.
"""
import http.client
import multiprocessing
import os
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


def main():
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

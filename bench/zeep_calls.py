"""Per-call cost of CalcPrecoPrazo through Python's zeep, for bench/run.

One warm-up call (zeep has loaded the description when the client is made), then CALLS
sequential calls over the kept-alive connection of one requests session, timed together.

Usage: zeep_calls.py WSDL_URL CALLS
Prints: calls=N seconds=S per_call_us=U cpu_per_call_us=C (per_call_us is wall time; C is
the process's CPU time)
"""

import sys
import time

import requests
import zeep
import zeep.transports


def main():
    wsdl_url, calls = sys.argv[1], int(sys.argv[2])
    session = requests.Session()
    session.trust_env = False  # loopback only: no proxy from the environment
    client = zeep.Client(wsdl_url, transport=zeep.transports.Transport(session=session))
    service = client.bind("CalcPrecoPrazoWS", "CalcPrecoPrazoWSSoap")
    arguments = dict(nCdEmpresa="", sDsSenha="", nCdServico="40010", sCepOrigem="12420010",
                     sCepDestino="11420010", nVlPeso="1", nCdFormato=1, nVlComprimento=80,
                     nVlAltura=20, nVlLargura=15, nVlDiametro=79, sCdMaoPropria="N",
                     nVlValorDeclarado=0, sCdAvisoRecebimento="N")
    service.CalcPrecoPrazo(**arguments)
    start = time.perf_counter()
    cpu_start = time.process_time()
    for _ in range(calls):
        result = service.CalcPrecoPrazo(**arguments)
        if not result.cServico:
            raise RuntimeError("a call gave no record")
    seconds = time.perf_counter() - start
    cpu_seconds = time.process_time() - cpu_start
    print("calls=%d seconds=%.6f per_call_us=%.1f cpu_per_call_us=%.1f"
          % (calls, seconds, seconds * 1e6 / calls, cpu_seconds * 1e6 / calls))
    session.close()


if __name__ == "__main__":
    main()

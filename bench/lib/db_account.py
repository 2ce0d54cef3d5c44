"""DbAccount: the parts of a TCP data source string, for clients other than ours."""

import dataclasses


@dataclasses.dataclass
class DbAccount:
    """Where the database listens and the account a client logs in with."""
    host: str
    port: int
    database: str
    user: str
    password: str

    @staticmethod
    def FromSource(source):
        """Reads "tcp:HOST:PORT*DATABASE/USER/PASSWORD" (what scripts/dev-db start prints)."""
        address, credentials = source.split("*", 1)
        _, host, port = address.split(":")
        database, user, password = credentials.split("/", 2)
        return DbAccount(host, int(port), database, user, password)

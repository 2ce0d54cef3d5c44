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

    def Environment(self):
        """The account as the environment variables the peers' sites read."""
        return {"DB_HOST": self.host, "DB_PORT": str(self.port), "DB_USER": self.user,
                "DB_PASSWORD": self.password, "DB_NAME": self.database}


def WithEnvironment(env, argv):
    """argv run by env(1) with the variables of env added to the environment."""
    return ["env", *(f"{key}={value}" for key, value in env.items()), *argv]

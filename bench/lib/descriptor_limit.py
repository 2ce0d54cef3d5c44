"""RaiseDescriptorLimit: room for many sockets in this process and the server it starts."""

import resource


def RaiseDescriptorLimit(needed):
    """Raises the soft descriptor limit (inherited by children) to at least needed; only root may
    raise the hard limit. Returns False when that is not allowed."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < needed:
        hard = needed
    try:
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, needed), hard))
        return True
    except (ValueError, OSError):
        return False
